#pragma once
// The small popups the chips open above themselves (version lists, the branch picker, the
// information card), the placement they share with the folder picker, and the keyboard
// routines of the list popups.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/color.h"
#include "drav/ui/dialog_frame.h"
#include "drav/ui/painter.h"

namespace drav::chips {

// Wrapping moves through `count` rows.
inline std::size_t wrap_next(std::size_t i, std::size_t count) { return count ? (i + 1) % count : 0; }
inline std::size_t wrap_prev(std::size_t i, std::size_t count) { return count ? (i + count - 1) % count : 0; }

// Down, Up (wrapping) and Enter over `count` rows; Enter's press is consumed. True for Enter.
bool list_picker_keys(std::size_t count, std::size_t& highlighted);
// As list_picker_keys over the selectable rows only (a flag per row); Enter reported.
bool dir_picker_keys(const std::vector<bool>& selectable, std::size_t& highlighted);

// Rows that fit: the fewest of the rows (at least 1), `max_rows` and the whole rows between
// `top_limit` and `bottom` once `other_height` is taken off; never fewer than 1.
std::size_t visible_popup_rows(std::size_t rows, std::size_t max_rows, float row_height, float top_limit, float bottom,
                               float other_height);

// A popup's frame with the same margin on every side and the same radius at every corner.
ui::DialogFrameStyle chip_popup_frame(float margin, float radius, ui::ThemedColor fill, ui::ThemedColor outline);
// The list pickers' frame: the information card's fill, border and radius, 8 margins.
ui::DialogFrameStyle chip_popup_look();

// One frame of a popup above `anchor` (bottom-left 8 above its top-left corner) with a backdrop
// that catches clicks outside it, framed by the dialog frame in `look`. `contents(rows_high)`
// draws it, given the scroll area's height. True when Escape or a click outside closed it.
bool show_chip_popup(std::string_view id, ui::Rect anchor, const ui::DialogFrameStyle& look, std::size_t rows, std::size_t max_rows,
                     float row_height, const std::function<void(float scroll_height)>& contents,
                     bool take_focus = false);

// Text anchored by its left edge at x, centred on y.
void chip_text_left(ui::Painter& p, float x, float y, std::string_view s, ui::FontId f, ui::Rgba c);

enum class PickKind : std::uint8_t { Nothing, Close, Chosen };
struct ListPick {
  PickKind kind = PickKind::Nothing;
  std::size_t index = 0;
};
ListPick list_picker(std::uint64_t id_seed, std::string_view name, ui::Rect anchor, std::string_view header,
                     const std::vector<std::string>& rows, float width, std::optional<std::size_t> current,
                     std::size_t& highlighted);

struct BranchPick {
  PickKind kind = PickKind::Nothing;
  std::string branch;
};
// Branches whose lowercase name holds the lowercase query, in their order.
std::vector<std::string> matching_branches(const std::vector<std::string>& branches, std::string_view query);
BranchPick branch_picker(std::uint64_t id_seed, ui::Rect anchor, std::string_view current,
                         const std::vector<std::string>& branches, std::string& query, bool& focus_search,
                         std::size_t& highlighted);

// True when the card is to close (Escape, or a click anywhere outside it).
bool show_info_card(std::uint64_t id_seed, ui::Rect anchor, std::string_view title, const std::vector<std::string>& lines);

}  // namespace drav::chips
