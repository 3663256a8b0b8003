#pragma once
// Laying out and drawing a tab's pane tree, its dividers and the panes' close buttons.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/tabs/pane_tree.h"
#include "pane/input_event.h"

namespace drav::app {

using pane::Rect;

inline constexpr float kMinSplitRatio = 0.12f;
inline constexpr float kMaxSplitRatio = 0.88f;

struct SplitLayout {
  Rect first;
  Rect second;
  float divider = 0;  // x of a vertical line, y of a horizontal one
};
SplitLayout split_layout(SplitAxis axis, const Rect& rect, float ratio);
// Every pane with its place when the tree is laid out in `rect`, given to `each` in tree order.
void for_each_pane_rect(const PaneTree& tree, const Rect& rect,
                        const std::function<void(const Pane&, const Rect&)>& each);

// The 7-point strip that senses a divider drag.
Rect divider_hit_rect(bool vertical, const Rect& split, float position);
// The ratio a drag to `pointer` gives, clamped; none without a usable pointer or extent.
std::optional<float> divider_ratio(bool vertical, const Rect& split, float pointer, bool pointer_known);

// The 18 × 18 close button of a pane, 8 points in from the right and 6 below the top.
Rect close_button_rect(const Rect& pane);
bool point_in_rect(const Rect& r, float x, float y);

struct PaneTreeResponse {
  std::optional<std::uint64_t> focus_request;
  std::optional<std::uint64_t> close_request;
};

using PaneDrawer = std::function<std::optional<std::uint64_t>(Pane&, const Rect&, std::uint32_t accent, bool focused)>;

struct DividerDrag {
  bool dragged = false;
  float ratio = 0;
};
DividerDrag split_divider_handle(const std::string& id, const Rect& split, bool vertical, float position);

// `drawer` defaults to the terminal pane drawer, which hands the panes `input` (the frame's
// events that the window's chords left).
PaneTreeResponse draw_pane_tree(PaneTree& tree, std::uint64_t focused, const Rect& rect, const std::string& id,
                                bool allow_close, const PaneDrawer& drawer = {},
                                std::span<const pane::InputEvent> input = {});

}  // namespace drav::app
