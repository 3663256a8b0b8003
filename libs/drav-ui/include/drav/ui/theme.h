#pragma once
#include <cstdint>
#include <optional>

#include "drav/ui/color.h"
#include "drav/ui/font_id.h"

struct ImGuiContext;

namespace drav::ui {

enum class TextStyle : std::uint8_t { Body, Button, Small, Heading, Monospace };

// Font of each text style for a base size s: Body and Button s, Small max(s − 4, 9),
// Heading s × 1.45 rounded (halves away from zero), Monospace s − 1.
struct TextStyles {
  FontId body, button, small, heading, monospace;
  FontId get(TextStyle style) const;
};
TextStyles text_styles_for(float font_size);

// Text styles installed by the last apply_style / apply_font_size.
const TextStyles& current_text_styles();
inline FontId text_style_font(TextStyle style) { return current_text_styles().get(style); }

// The theme the toolkit style shows, as apply_style last set it.
enum class ToolkitTheme : std::uint8_t { Dark, Light };
ToolkitTheme toolkit_theme();

// Pushes theme mode and font size into the toolkit: palette, text styles, spacing, options and
// the font set (font files are read again on every call).
void apply_style(ImGuiContext* ctx, float font_size);

// Text styles only, without touching visuals, spacing or fonts.
void apply_font_size(ImGuiContext* ctx, float font_size);

// How the user's theme setting is resolved against the desktop.
enum class ThemeSetting : std::uint8_t { Dark, Light, System };
// 1 (light) only for Light, or for System when the desktop says light.
std::uint8_t resolve_theme_mode(ThemeSetting setting, std::optional<bool> system_prefers_light);
// The desktop portal's colour scheme: true light, false dark, nothing when it gives no answer.
std::optional<bool> system_prefers_light();

}  // namespace drav::ui
