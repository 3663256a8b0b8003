#pragma once
// The pane's list of command cards: looks, actions, dividers and the recent-conversation chips,
// drawn so that only the blocks on screen are laid out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <unordered_map>
#include <variant>
#include <vector>

#include "block_view/filter.h"
#include "block_view/menu.h"
#include "block_view/select/selection.h"
#include "drav/shell/ansi.h"
#include "drav/shell/block.h"
#include "drav/ui/color.h"

namespace drav::block_view {

// A card click: select the block, or clear the selection when it was the selected one.
struct SelectBlock {
  std::uint64_t id = 0;
};
struct DeselectBlock {
  std::uint64_t id = 0;
};
using CardAction = std::variant<BlockMenuAction, SelectBlock, DeselectBlock>;

// The toast texts of "Save as workflow".
inline constexpr std::string_view kWorkflowSaved = "Saved to Drav Drive workflows";
inline constexpr std::string_view kWorkflowNothingToSave = "Nothing to save — this block has no command.";
// "Couldn't save the workflow — {error}".
std::string workflow_failed_text(std::string_view error);

// A block holding an agent's answer: its command starts with the robot face.
bool is_agent_block(const shell::CommandBlock& block);

// What a block's drawn height depends on besides its output.
struct BlockHeightKey {
  float width = 0;
  float font_size = 0;
  std::uint8_t theme = 0;
  bool selected = false;
  bool compact = false;
  bool filter_open = false;
  BlockFilter filter;  // focus_request ignored
  std::size_t output_size = 0;
  shell::BlockState state = shell::BlockState::Running;
  bool truncated = false;
  bool has_duration = false;
  friend bool operator==(const BlockHeightKey& a, const BlockHeightKey& b);
};

// Per block, kept between frames: its measured height, the heights of its output lines at the
// last wrap width, and the lines of a running block extended as output arrives.
struct BlockCacheEntry {
  std::optional<BlockHeightKey> key;
  float height = 0;
  bool bar_drawn = false;  // the card was last drawn with its filter bar
  float lines_width = -1;
  float lines_font = 0;
  std::vector<float> line_heights;  // 0: not measured yet
  shell::AnsiLineCache running_lines;
  // The lines a filter keeps, reused while the filter and the output stay the same.
  struct FilterMemo {
    std::string text;
    bool use_regex = false, match_case = false;
    std::size_t line_count = 0, output_size = 0;
    std::vector<std::size_t> indices;
  };
  std::optional<FilterMemo> filter_memo;
  // Running offsets of the rows shown (every line, or those the filter keeps) from the first:
  // tops[k] is row k's top, one more for the end. Extended as lines arrive, so a frame passes
  // over the rows above the screen with one search instead of a walk over the whole output.
  struct RowTops {
    std::vector<float> tops;
    std::size_t valid = 0;       // entries of tops that are up to date, counting tops[0]
    std::size_t line_count = 0;  // the block's line count when they were made
    std::size_t last_line_bytes = 0;  // and the size of its last line
    bool filtered = false;
    std::string filter_text;
    bool use_regex = false, match_case = false;
  };
  RowTops row_tops;
};

// Indices of the lines the filter keeps (count_filter_matches is their number).
const std::vector<std::size_t>& filtered_lines(BlockCacheEntry& entry, const shell::StyledLines& lines,
                                               const shell::CommandBlock& block, const BlockFilter& filter);

// What the heights of cards that are not drawn depend on, for the whole list.
struct BlockListKey {
  float width = 0;
  float font_size = 0;
  std::uint8_t theme = 0;
  bool compact = false;
  bool dividers = false;
  std::size_t count = 0;
  std::optional<std::uint64_t> selected;
  std::vector<std::pair<std::uint64_t, BlockFilter>> filters;  // focus_request cleared
  // Only the newest block still changes: its id, output size and state.
  std::uint64_t last_id = 0;
  std::size_t last_output = 0;
  shell::BlockState last_state = shell::BlockState::Running;
  friend bool operator==(const BlockListKey& a, const BlockListKey& b);
};

// Entries in the order of the pane's blocks; realigned by id when the list changes.
struct BlockListCache {
  std::vector<std::uint64_t> ids;
  std::vector<BlockCacheEntry> entries;
  // Offsets of each card's top from the first one (one more for the end), valid for list_key,
  // so the cards above the screen are passed over with one search.
  std::vector<float> tops;
  std::optional<BlockListKey> list_key;
  // Makes entries[i] belong to blocks[i], keeping what is known of blocks still present.
  void align(std::span<const shell::CommandBlock> blocks);
};

// The block's styled lines: its finished lines, or the entry's incremental cache of its output.
const shell::StyledLines& cached_block_lines(const shell::CommandBlock& block, BlockCacheEntry& entry);

// What the list reads while it draws. The filter bars opened, closed or edited on the cards
// change `filters` at once; every other answer comes back in the outcome.
struct BlockListInput {
  std::uint64_t list_id = 0;
  std::span<const shell::CommandBlock> blocks;  // the blocks the view shows
  std::optional<std::uint64_t> selected;
  const std::set<std::uint64_t>& bookmarks;
  std::map<std::uint64_t, BlockFilter>& filters;
  OutputSelection& selection;  // the rows drawn this frame are noted in it
  BlockListCache& cache;
  ui::Rgba accent;
  // The recent-conversation chips under the cards.
  std::size_t recent_count = 0;
  std::function<std::string(std::size_t)> recent_title;
  const ChordLabel* chord_label = nullptr;  // the split entries of the block menus
};

struct BlockListOutcome {
  float output_width = 1;                    // the width output lines wrap at
  std::vector<CardAction> actions;           // in card order
  std::optional<std::size_t> recent_clicked;  // the chip clicked this frame
  // A filter bar was drawn for the first time or left out for the first time: the list took a
  // new height after the cards above and below were placed.
  bool bar_toggled = false;
  // The card of a newly drawn bar from its top to the bar's bottom, measured from the list's top.
  std::optional<std::pair<float, float>> opened_bar;
};

// Draws the block list into the current scroll area, laying out only the cards on screen.
BlockListOutcome draw_block_list(const BlockListInput& in);

}  // namespace drav::block_view
