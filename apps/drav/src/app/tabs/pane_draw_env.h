#pragma once
// What panes read of the window while they draw: the prompt's settings, the last conversation
// for the hints, the empty-pane panel's counts and the frame's input.
#include <span>
#include <string>
#include <string_view>

#include "pane/pane_draw.h"

namespace drav::app {

pane::HintsEnv window_hints_env();
pane::ZeroStateEnv window_zero_state_env();
// `input`: the frame's events that the window's chords left.
pane::PaneDrawEnv window_pane_draw_env(std::span<const pane::InputEvent> input);

// "Ctrl+Shift+D": the first chord the user's keybindings give the action, empty when unbound.
std::string action_chord_label(std::string_view action);
// Whether any window action is bound to the key with these modifiers.
bool chord_is_bound(pane::Key key, pane::KeyMods mods);

}  // namespace drav::app
