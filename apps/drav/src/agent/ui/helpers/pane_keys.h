#pragma once
// The agent pane's keyboard queries for one frame. "Take" removes the matching presses so no
// later widget sees them; "pressed" only reads.
#include <cstdint>
#include <optional>

namespace drav::agent {

// Enter pressed with no modifier held at all.
bool plain_enter_pressed();
bool consume_plain_enter();

struct MenuNavKeys {
  bool ctrl_shift = false;  // both held
  bool up = false;          // taken
  bool down = false;        // taken
  bool enter = false;       // read only
  bool escape = false;      // read only
  bool shift_tab = false;   // taken
};
MenuNavKeys read_menu_nav_keys();

// A digit from 1 to `max` (at most 9) typed this frame without Ctrl, Alt or Super, top row or
// keypad; taken from the typed characters, so a text field drawn later does not receive it.
std::optional<int> take_digit_key(int max);

// The widget holding the keyboard, if any.
std::optional<std::uint32_t> focused_widget_id();

}  // namespace drav::agent
