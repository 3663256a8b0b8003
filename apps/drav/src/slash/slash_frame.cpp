#include "slash/slash_frame.h"

#include "drav/ui/color.h"

namespace drav::slash {

void paint_slash_frame(ui::Painter& p, const ui::Rect& area) {
  p.rect(area, 8.0f, ui::themed(ui::rgb(236, 238, 241), ui::rgb(18, 18, 18)), ui::Stroke{1.0f, ui::border_color()});
}

}  // namespace drav::slash
