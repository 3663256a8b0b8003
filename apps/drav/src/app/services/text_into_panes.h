#pragma once
// Text that reaches a pane from outside its own prompt box: paths of dropped or picked files,
// prompt templates, environment sets, and the drop overlay's words.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pane/pane.h"

namespace drav::app {

inline constexpr std::string_view kPhoneRefusal = "This conversation is on your phone \u2014 Take back to type here.";
inline constexpr std::string_view kPastedIntoProgram = "Pasted into the running program \u2014 review it, then press \u21B5";
inline constexpr std::string_view kControlBytesRefusal = "Not sent \u2014 the file name holds control characters";

// A byte below 0x20 or 0x7F.
bool has_control_byte(std::string_view text);
// The path as one shell word: bare when it holds only safe characters, else in single quotes.
std::string quote_path_for_shell(std::string_view path);

// An agent pane showing its conversation here: no program, no harness terminal, not on the phone.
bool is_plain_agent_conversation(const pane::Pane& pane);

void add_path_to_pane(pane::Pane& pane, const std::string& path);
// The text's first placeholder ("{name}" or "{{name}}") comes selected, so typing replaces it.
void paste_into_pane(pane::Pane& pane, const std::string& text);

std::string env_loaded_notice(std::size_t count);
void load_env_into_pane(pane::Pane& pane, const std::vector<std::pair<std::string, std::string>>& vars);

enum class CoveringView : std::uint8_t { None, Settings, RunsDashboard, CodeReview };
struct DropOverlayText {
  std::string title;
  std::string subtitle;
  friend bool operator==(const DropOverlayText&, const DropOverlayText&) = default;
};
DropOverlayText drop_overlay_text(CoveringView view, bool plain_agent, std::size_t files);

}  // namespace drav::app
