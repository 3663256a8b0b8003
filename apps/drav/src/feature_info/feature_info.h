#pragma once
// The hover cards that explain a control once the pointer rests on it: a built-in table of
// cards by key, and the routine every such control calls each frame.
#include <cstdint>
#include <span>
#include <string_view>

#include "drav/ui/painter.h"

namespace drav::feature_info {

struct FeatureInfo {
  std::string_view key;
  std::string_view title;
  std::string_view body;
  std::string_view note;
  std::span<const std::string_view> keys;  // shown as key chips; empty for none
};

// Every card, in table order.
std::span<const FeatureInfo> feature_info_table();
// The card of a key (exact, case-sensitive), or null.
const FeatureInfo* find_feature_info(std::string_view key);

// How long the pointer must rest before the card shows, and the repaint step while it waits.
inline constexpr double kDwellSeconds = 0.45;
inline constexpr int kDwellRepaintMs = 60;

// The card's place: its top-left corner, for a card of `size` at `anchor` on `screen`.
ui::Vec2 feature_info_card_origin(ui::Rect screen, ui::Rect anchor, ui::Vec2 size);

// Call every frame for a control with a card, after laying it out: `owner` is the control's
// id, `anchor` its screen rectangle, `hovered` whether the pointer is on it now.
void feature_info_hover(std::uint32_t owner, ui::Rect anchor, bool hovered, std::string_view key);

// The card's outer size (frame margins included), in the current toolkit context.
ui::Vec2 feature_info_card_size(const FeatureInfo& row);
// The card's area on the tooltip layer, not interactive, its frame at `card` (the outer
// rectangle), holding the contents.
void feature_info_card_window(std::uint32_t owner, ui::Rect card, const FeatureInfo& row);
// Title, body, note and key chips, top-left at `origin`, into the current window.
void feature_info_card_contents(ui::Vec2 origin, const FeatureInfo& row);

}  // namespace drav::feature_info
