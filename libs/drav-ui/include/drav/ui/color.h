#pragma once
#include <cstdint>

namespace drav::ui {

// A colour with straight (not premultiplied) alpha, as the renderer blends it.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;

  constexpr bool operator==(const Rgba&) const = default;

  // Packed the way the GUI toolkit stores colours (R in the low byte).
  constexpr std::uint32_t packed() const {
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) |
           (std::uint32_t(a) << 24);
  }
  // Fades the colour: alpha × f, RGB kept.
  Rgba faded(float f) const;
};

constexpr Rgba rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Rgba{r, g, b, 255}; }

// Converts a premultiplied colour to straight alpha: c × 255 / a, rounded; a = 0 is transparent.
Rgba premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

extern std::uint8_t g_theme_mode;

// True exactly when the process-wide theme byte is 1 (light). A plain read: painters call it
// in their inner loops.
inline bool is_light_theme() { return g_theme_mode == 1; }

// Stores the theme byte: 0 dark, 1 light; any other value counts as dark.
inline void set_theme_mode(std::uint8_t mode) { g_theme_mode = mode; }

// The light or the dark colour, after the current theme.
inline Rgba themed(Rgba light, Rgba dark) { return is_light_theme() ? light : dark; }

// Colours shared by many screens.
inline Rgba accent_color() { return themed(rgb(2, 38, 251), rgb(129, 147, 255)); }
inline Rgba muted_text_color() { return themed(rgb(95, 97, 103), rgb(155, 155, 155)); }
inline Rgba strong_text_color() { return themed(rgb(23, 24, 27), rgb(230, 230, 230)); }
inline Rgba panel_fill_color() { return themed(rgb(245, 245, 246), rgb(5, 5, 5)); }

}  // namespace drav::ui
