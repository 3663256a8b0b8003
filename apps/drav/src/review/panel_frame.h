#pragma once
// Sizes and labels of the review panel's frame, and the file list's per-frame requests.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "review/diff.h"
#include "review/mod.h"

namespace drav::review {

inline constexpr float kReviewHeaderHeight = 80.0f;
inline constexpr float kCommentsBarHeight = 36.0f;

// 7 points per byte of the label plus 40, kept within 120 … 240.
float base_button_width(std::string_view label);
std::string_view base_button_label(const ReviewPanel& panel);
// The summary row's room between the left margin and Commit, shared by the branch with its
// counts and the base button: the button gives up width down to what shows its label's start
// (or to all the room there is, at least 48), and the summary takes the rest.
struct SummarySplit {
  float summary = 0;
  float base = 0;
};
SummarySplit split_summary_row(float room, float summary_width, float base_width, float base_start_width);
// The header Refresh: short while the panel is narrow or a refresh runs.
std::pair<const char*, float> refresh_button_label(float panel_width, bool loading);
// "1 comment", "3 comments".
std::string comments_count_text(std::size_t n);
// "Commit 1 file", "Commit 2 files".
std::string commit_button_label(std::size_t files);
// Commit and Discard all act only on the uncommitted changes of a non-empty list.
bool commit_enabled(const ReviewPanel& panel);
// A card's height from its counts alone, so the scroll area knows it without laying out rows.
float file_card_height(const ChangedFile& file, bool collapsed);

// The word under the pointer in a diff row.
struct HoverTarget {
  std::string word;
  std::string path;
  ScreenPos pos;  // pointer x, the row's top
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool definition_click = false;
  bool on_new_side = false;
};

// What one frame of the file list asks the panel to do; a later click replaces an earlier one.
struct FileListRequests {
  std::optional<std::string> toggle_file;
  std::optional<std::pair<std::string, std::uint64_t>> open_file;
  std::optional<std::size_t> discard_file;
  std::optional<std::string> jump_to_file;
  std::optional<CommentTarget> comment_target;
  std::optional<HoverTarget> hover_target;
  bool toggle_list = false;
  // The room kept below the last card (not a click).
  float jump_room = 0;
};

// The picker's rows for a query, in order: none stands for the uncommitted changes.
std::vector<std::optional<std::string>> base_picker_rows(const std::vector<std::string>& branches,
                                                         std::string_view filter);
// A choice from the picker: a new base empties the collapsed cards and reloads the list.
void choose_base(ReviewPanel& panel, const std::optional<std::string>& choice);
// The one prompt that Send to Agent hands on.
std::string review_agent_text(const std::vector<ReviewComment>& comments);
// Whether a comment exists for this path and line number (either side of the diff).
bool has_comment(const ReviewPanel& panel, std::string_view path, std::uint32_t line);

// A definition found by the grep fallback: `path` is relative to the root.
void open_definition_target(ReviewPanel& panel, const std::string& path, std::uint64_t line, const core::Clock& clock);
// The hover popup's hint line.
std::string hover_popup_hint(const HoverEntry& entry);
// Asks for and shows documentation of the word under the pointer after it rests 300 ms.
void hover_or_definition(ReviewPanel& panel, const std::optional<HoverTarget>& target, const core::Clock& clock);

// Draws the name list and the cards into the current scroll area.
FileListRequests show_review_file_list(const ReviewPanel& panel);
// Carries the requests out in their fixed order.
void apply_file_list_requests(ReviewPanel& panel, FileListRequests req);

}  // namespace drav::review
