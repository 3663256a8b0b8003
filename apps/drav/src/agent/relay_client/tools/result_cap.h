#pragma once
// Keeps a tool result small enough for the model's context: the whole text goes to a spill
// file in the conversation's evicted folder and the model gets a cut text and a note with the
// file's path.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent/harness/text_helpers.h"

namespace drav::relay {

inline constexpr std::size_t kResultCap = 16'000;
inline constexpr std::size_t kResultHeadTail = 8'000;
inline constexpr std::size_t kCompactResultCap = 50'000;
inline constexpr std::string_view kTruncationMarker = "\n\xE2\x80\xA6[output truncated to fit context]\n";

// file_safe_id and evicted_dir_for_session live with the harness helpers.

// `own_note`: the desktop itself ended the text with a spill note (a command run that spilled
// its own output). A note at the end of any other text is the tool's text and is capped.
std::string cap_tool_result(std::string_view text, std::string_view conversation_id, std::string_view turn_id,
                            std::string_view call_id, bool own_note = false);
std::optional<std::string> cap_tool_result_compact(std::string_view tool, std::string_view text,
                                                   std::string_view conversation_id, std::string_view turn_id,
                                                   std::string_view call_id, bool own_note = false);
std::optional<std::string> spill_note(std::string_view conversation_id, std::string_view turn_id,
                                      std::string_view call_id, std::string_view text);
// The spill file of one call: `<turn>-<call>.txt` in the conversation's evicted folder.
std::filesystem::path spill_file_path(std::string_view conversation_id, std::string_view turn_id,
                                      std::string_view call_id);
std::optional<std::string> write_spill_file(std::string_view conversation_id, std::string_view turn_id,
                                            std::string_view call_id, std::string_view text);
std::string spill_note_for(std::string_view path);
std::string truncate_to_context(std::string_view text, bool own_note = false);
std::optional<std::size_t> find_spill_note(std::string_view text);

}  // namespace drav::relay
