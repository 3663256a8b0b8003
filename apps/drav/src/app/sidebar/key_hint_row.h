#pragma once
// The row of key hints under the agent pane's model menu.
#include <string>
#include <string_view>
#include <vector>

namespace drav::ui {
class Painter;
}

namespace drav::app {

struct KeyHint {
  std::vector<std::string> keys;  // as stored, with the keyboard's symbols
  std::string label;
};
const std::vector<KeyHint>& model_menu_key_hints();

// A stored key symbol as shown: ⌘ and ⌃ "Ctrl", ⇧ "Shift", ⌥ "Alt", ⇥ "Tab"; others unchanged.
std::string shown_key_name(std::string_view key);
// A key cap is 13 high and max(text width + 7, 13) wide.
float key_cap_width(float text_width);

// Draws the hints left to right in the current layout row; the painter defaults to the
// current window's.
void draw_key_hint_row(ui::Painter* painter = nullptr);

}  // namespace drav::app
