#pragma once
// The one-time hint while drag-selecting at a scroll edge that cannot move.

namespace drav::agent {

// The drag-select hint's memory; the transcript resets it for each drag.
struct EdgeHoldState {
  float held = 0;
  bool shown = false;
};
// True exactly once, when the pointer has held a scroll edge that cannot move for 0.6 s.
bool edge_hold_notice_due(EdgeHoldState& state, float edge, float scroll_step, float frame_time);

}  // namespace drav::agent
