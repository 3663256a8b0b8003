#include "pane/output_scroll.h"

#include <algorithm>
#include <cmath>

namespace drav::pane {

namespace {

// Within a pixel of the end counts as the end.
bool at_bottom(float y, float max) { return y >= max - 1.0f; }

// Room kept between a span brought into view and the area's edge.
constexpr float kRevealMargin = 8.0f;

}  // namespace

std::optional<float> plan_output_scroll(OutputScroll& s, const ScrollAsk& ask, float line_height) {
  std::optional<float> target;
  if (ask.new_block) s.follow = true;
  auto move_to = [&](float y) {
    y = std::clamp(y, 0.0f, std::max(s.max, 0.0f));
    target = y;
    s.follow = at_bottom(y, s.max);
  };
  if (ask.wheel != 0) move_to(s.y - ask.wheel * kWheelLines * line_height);
  switch (ask.key) {
    case ScrollKey::PageUp: move_to((target ? *target : s.y) - s.page); break;
    case ScrollKey::PageDown: move_to((target ? *target : s.y) + s.page); break;
    case ScrollKey::Top: move_to(0); break;
    case ScrollKey::Bottom: move_to(s.max); break;
    case ScrollKey::None: break;
  }
  // Only as far as it takes: a span already in view stays where it is.
  if (ask.reveal) {
    const float y = s.follow ? s.max : (target ? *target : s.y);
    const auto [top, bottom] = *ask.reveal;
    if (top < y) move_to(top - kRevealMargin);
    else if (bottom > y + s.page) move_to(std::min(top - kRevealMargin, bottom + kRevealMargin - s.page));
  }
  if (s.follow) target = s.max;
  return target;
}

bool note_output_scroll(OutputScroll& s, const ScrollSeen& seen) {
  const float max = std::max(0.0f, seen.content - seen.visible);
  if (seen.user_moved) s.follow = at_bottom(seen.y, max);
  const bool grew = std::fabs(seen.content - s.content) > 0.5f || std::fabs(seen.visible - s.page) > 0.5f;
  s.y = seen.y;
  s.max = max;
  s.page = seen.visible;
  s.content = seen.content;
  return s.follow && grew && !at_bottom(seen.y, max);
}

}  // namespace drav::pane
