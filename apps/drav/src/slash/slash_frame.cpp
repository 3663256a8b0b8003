/*
 * Draws the frame of the slash lists and works out where a list sits and how far it scrolls.
 */
#include "slash/slash_frame.h"

#include <algorithm>

#include "drav/ui/color.h"

namespace drav::slash {

void paint_slash_frame(ui::Painter& p, const ui::Rect& area) {
  p.rect(area, 8.0f, ui::themed(ui::rgb(236, 238, 241), ui::rgb(18, 18, 18)), ui::Stroke{1.0f, ui::border_color()});
}

ui::Rect slash_list_area(const ui::Rect& room, float left, float width, float wanted, float least, float prompt_top) {
  const float bottom = prompt_top - kSlashListGap;
  // `least` is applied last and wins over the room: with 60 free, wanted 200 and least 80 give 80.
  const float h = std::max(std::min(wanted, bottom - (room.min.y + kSlashListGap)), least);
  return {{left, bottom - h}, {std::min(left + width, room.max.x), bottom}};
}

float scroll_to_show(float scroll, float top, float bottom, float view) {
  if (bottom - scroll > view) scroll = bottom - view;
  // For a span taller than the view, its top wins.
  return std::min(scroll, top);
}

}  // namespace drav::slash
