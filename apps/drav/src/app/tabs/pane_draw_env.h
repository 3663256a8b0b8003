#pragma once
// What panes read of the window while they draw: the prompt's settings, the last conversation
// for the hints and the empty-pane panel's counts.
#include "pane/pane_draw.h"

namespace drav::app {

pane::HintsEnv window_hints_env();
pane::ZeroStateEnv window_zero_state_env();
pane::PaneDrawEnv window_pane_draw_env();

}  // namespace drav::app
