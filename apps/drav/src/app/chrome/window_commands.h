#pragma once
// The command palette's built-in commands, its command filter, and the window commands the
// actions reach by name: opening the settings and stepping the zoom.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace drav::app {

// One palette command; its position in the registry is not its code.
struct PaletteEntry {
  std::string_view name;
  std::string_view category;
  std::vector<std::string_view> keys;  // the default chord's glyphs
  std::uint8_t command;                // what a selection runs
  bool suggested;                      // listed while nothing is typed
};

// In the palette's listing order.
std::span<const PaletteEntry> palette_registry();

inline constexpr std::array<float, 6> kZoomSteps{0.8f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f};

// The first step closer than 0.01 to the value; none matching counts as 1.0.
std::size_t zoom_step_index(float zoom);
float zoom_in_from(float zoom);
float zoom_out_from(float zoom);
// Whether storing `wanted` over `stored` changes anything (a difference of 0.001 or more).
bool zoom_change_needed(float stored, float wanted);

// Stores the zoom in the settings (and the open settings page's copy).
void set_zoom(App& app, float value);

// "open_settings", "increase_font_size", "decrease_font_size", "reset_font_size".
void run_chrome_window_command(App& app, std::string_view action);

}  // namespace drav::app
