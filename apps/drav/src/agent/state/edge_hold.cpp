/*
 * Adds up the time a drag spends at an edge that barely scrolls, and signals once when it is
 * enough.
 */
#include "agent/state/edge_hold.h"

#include <algorithm>
#include <cmath>

namespace drav::agent {

bool edge_hold_notice_due(EdgeHoldState& state, float edge, float scroll_step, float frame_time) {
  // A long frame counts as 0.05 s at most, so a single stall cannot trigger the hint.
  if (edge != 0 && std::fabs(scroll_step) < 0.5f) state.held += std::clamp(frame_time, 0.0f, 0.05f);
  if (state.held >= 0.6f && !state.shown) {
    state.shown = true;
    return true;
  }
  return false;
}

}  // namespace drav::agent
