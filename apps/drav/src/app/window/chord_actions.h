#pragma once
// The window actions bound to key chords, in the frame's order and under its guards, and the
// active terminal pane's copy keys.
#include "app/app.h"
#include "app/window/frame_input.h"

namespace drav::app {

class WindowControl;

struct ChordEnv {
  FrameInput& input;
  WindowControl* window = nullptr;
};

// The active pane hands every key to a program of its own (a full-screen program or a
// command-line agent in its terminal).
bool active_pane_takes_raw_keys(App& app);
// The active pane's chip-bar picker or its agent's working-folder picker is open.
bool active_pane_picker_open(App& app);
// Settings capture, palette, pane menu, rename editor, a popup or a picker hold the keyboard.
bool chord_actions_suspended(App& app);

void run_chord_actions(App& app, ChordEnv& env);

// The focused pane's copy keys (Escape, Ctrl+C and its Shift/Alt forms).
void terminal_copy_keys(App& app, ChordEnv& env);

// "Selection copied" or "Copied {} lines" for a copied text.
std::string selection_copied_notice(std::string_view text);

}  // namespace drav::app
