#pragma once
// What panes read of the window while they draw: the prompt's settings, the last conversation
// for the hints, the empty-pane panel's counts and the frame's input.
#include <span>

#include "pane/pane_draw.h"

namespace drav::app {

pane::HintsEnv window_hints_env();
pane::ZeroStateEnv window_zero_state_env();
// `input`: the frame's events that the window's chords left.
pane::PaneDrawEnv window_pane_draw_env(std::span<const pane::InputEvent> input);

}  // namespace drav::app
