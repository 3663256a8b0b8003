#pragma once
// edit_file: exact-text replacement in an existing file, local or over SSH, refused when the
// file changed since the agent read it, approved by the user unless edits already are.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/relay_client/tools/turn_executor.h"

namespace drav::relay {

enum class LineEnding : std::uint8_t { Lf, Crlf, Cr };
struct TextStyle {
  bool has_bom = false;
  LineEnding line_ending = LineEnding::Lf;
  bool operator==(const TextStyle&) const = default;
};

struct StyledText {
  std::string text;  // BOM dropped, every break LF
  TextStyle style;
};
StyledText detect_text_style(std::string_view text);
std::string normalize_newlines(std::string_view text);
std::string restore_text_style(const TextStyle& style, std::string_view text);
std::string version_label(const std::optional<FileVersion>& version);

// The new content, or the refusal text for the model. `path` is the argument as sent.
struct EditMatch {
  std::optional<std::string> content;
  std::string refusal;
};
EditMatch tolerant_edit(std::string_view content, std::string_view old_string, std::string_view new_string,
                        bool replace_all, std::string_view path);
EditMatch plain_edit(std::string_view content, std::string_view old_string, std::string_view new_string,
                     bool replace_all, std::string_view path);

std::string edit_file_tool(std::string_view call_id, const ToolArgs& args, ToolRunState& state,
                           const ToolCallSite& site, std::uint8_t& outcome);

// Puts edit_file into the routing table.
void add_edit_tool(ToolDispatcher& tools);

}  // namespace drav::relay
