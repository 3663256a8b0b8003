#pragma once
// Small operations of the frame: formatters for session rows and cards, dropped-file rules,
// selection order, comparators, URL origins, folder keys, frame markers and guarded
// process-wide flags. Plain functions; nothing here draws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pane/pane.h"

namespace drav::app {

class FrameInput;

// 999 → "999", 1000 → "1.0k", 999999 → "1000.0k", 1000000 → "1.0M".
std::string compact_count(std::uint64_t count);
// "12:00 AM on 1/1/1970 UTC" (hour with two digits, 12 for midnight and noon).
std::string format_time_12h(std::int64_t unix_seconds);
// "59.00 sec", "1 min 1 sec", "1 hr 0 min".
std::string format_duration_text(std::uint64_t seconds);

// The paths of files dropped this frame, in order; entries without a path skipped.
std::vector<std::string> dropped_file_paths(const FrameInput& input);

struct AttachableSplit {
  std::vector<std::string> attachable;
  std::vector<std::string> rest;
};
// png/jpg/jpeg/webp/gif (any case) attach; pdf only with the document flag.
AttachableSplit split_attachable_paths(const std::vector<std::string>& paths, bool documents);

using SelectionEnd = block_view::TextPosition;
// Both ends, earlier first; none when an end is missing or both are the same point.
std::optional<std::pair<SelectionEnd, SelectionEnd>> ordered_selection(const block_view::OutputSelection& s);

// Comparator of two entries of the tab code: higher kind first, then lower-cased names in
// byte order, then the shorter name.
bool entry_order(int kind_a, std::string_view name_a, int kind_b, std::string_view name_b);

// "scheme://authority" lower-cased with user info removed; none without "://".
std::optional<std::string> url_origin(std::string_view text);
bool same_url_origin(std::string_view a, std::string_view b);

// Trimmed, trailing slashes and backslashes removed, backslashes as slashes, lower-cased.
std::string normalize_folder_key(std::string_view folder);
// False when the first is blank; else whether both give the same key.
bool same_folder(std::string_view a, std::string_view b);

// The GUI thread's frame markers: a flag set to 1 at each frame's start, and the name of the
// phase the frame is in (shared with the slow-frame line of the log).
std::uint8_t& frame_running_flag();
void set_frame_phase_name(std::string_view phase);
std::string_view frame_phase_name();

// Process-wide claims: true when the flag was free (the caller then does the work).
bool try_claim_team_refresh();
void release_team_refresh();

}  // namespace drav::app
