#pragma once
// The keyboard shortcuts window, the quick reference docked to the right edge, and the key caps
// both draw; their rows come from the palette registry.
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drav::app {

// The search text with white space trimmed off both ends, lower-cased.
std::string shortcut_query(std::string_view search);

// Registry indexes kept by the query, in registry order. `bindings` are the user's keybindings.
std::vector<std::size_t> shortcut_window_rows(std::string_view query,
                                                const std::map<std::string, std::string>& bindings);
std::vector<std::size_t> shortcut_window_rows(std::string_view query);

// The registry entries that have a default chord, in registry order.
std::vector<std::size_t> quick_reference_rows();

// The shortcuts window's least content width on a screen this wide.
float shortcuts_window_width(float screen_width);

// Key cap sizes for a label this wide: the window's caps and the quick reference's small ones.
float shortcut_cap_width(float label_width);
float small_shortcut_cap_width(float label_width);

// Draws the labels side by side as key caps in the current row.
void draw_key_caps(std::span<const std::string> labels);

// The full window's rows, registry indexes, drawn into the current window.
void shortcut_list(const std::vector<std::size_t>& rows);

// Escape closes the window before it is drawn; a click on its veil closes it too. The search
// text lives while the window is open.
void show_shortcuts_window(bool& open, std::string& search, bool escape_pressed);
// Escape or its close button closes the reference.
void show_shortcut_reference(bool& open, bool escape_pressed);

}  // namespace drav::app
