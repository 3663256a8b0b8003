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

// Floating windows, cards, menus and pop-ups.
inline Rgba card_fill_color() { return themed(rgb(255, 255, 255), rgb(17, 17, 17)); }
// The cards of side panels and the sign-in card, a step lighter in the dark theme.
inline Rgba raised_card_fill_color() { return themed(rgb(255, 255, 255), rgb(22, 22, 22)); }
// Borders of cards and windows, and the hairlines between the window's regions.
inline Rgba border_color() { return themed(rgb(216, 217, 220), rgb(30, 30, 30)); }
// The outline of a session or fleet card at rest.
inline Rgba card_outline_color() { return themed(rgb(213, 214, 218), rgb(42, 42, 42)); }
// The new-session and session menus, and hints that float above the prompt.
inline Rgba menu_fill_color() { return themed(rgb(255, 255, 255), rgb(34, 34, 34)); }
inline Rgba menu_border_color() { return themed(rgb(205, 210, 221), rgb(57, 57, 57)); }
// Separators between groups of menu rows.
inline Rgba divider_color() { return themed(rgb(226, 230, 238), rgb(55, 55, 55)); }
// The selected or hovered row of a list or menu.
inline Rgba row_highlight_color() { return themed(rgb(234, 238, 247), rgb(48, 48, 48)); }
// The wash under a hovered row, tab or button.
inline Rgba hover_fill_color() { return themed(rgb(235, 236, 239), rgb(32, 32, 32)); }
// A hovered small button or chip.
inline Rgba button_hover_color() { return themed(rgb(237, 237, 239), rgb(42, 42, 42)); }
// Keycaps, secondary buttons and their edges.
inline Rgba control_fill_color() { return themed(rgb(228, 229, 232), rgb(42, 42, 42)); }
inline Rgba control_border_color() { return themed(rgb(201, 203, 208), rgb(42, 42, 42)); }
// A focused chip and a count badge.
inline Rgba chip_fill_color() { return themed(rgb(223, 225, 230), rgb(50, 50, 50)); }
// Done and waiting states, status dots, the update pill and the primary buttons.
inline Rgba success_color() { return themed(rgb(15, 110, 42), rgb(180, 250, 114)); }
// Failures and the hovered close cross.
inline Rgba error_color() { return themed(rgb(179, 36, 47), rgb(224, 108, 117)); }
// Text of a command's output and of the block list's menus, and its quieter lines.
inline Rgba block_text_color() { return themed(rgb(27, 28, 32), rgb(255, 255, 255)); }
inline Rgba block_muted_text_color() { return themed(rgb(85, 91, 102), rgb(155, 155, 155)); }
// Text and glyphs on an accent, red or avatar fill, in both themes.
constexpr Rgba ink_on_fill_color() { return rgb(255, 255, 255); }
// The account's avatar disc and its menu's hovered row, the same blue in both themes.
constexpr Rgba account_accent_color() { return rgb(2, 38, 251); }

}  // namespace drav::ui
