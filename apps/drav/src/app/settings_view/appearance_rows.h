#pragma once
// Row groups of the Appearance page: theme, zoom and type size, the text cursor, block
// dividers, pane dimming and the renderer.
#include <array>
#include <string>
#include <string_view>

#include "settings/settings_record.h"

namespace drav::app {

inline constexpr std::array<float, 6> kZoomSteps = {0.8f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f};
inline constexpr std::array<float, 7> kFontSizeSteps = {13, 14, 15, 16, 17, 18, 20};

// "105%" for 1.05: the factor × 100 as a whole number.
std::string zoom_text(float zoom);
// "15 pt"; a step's entry within 0.01 of 15 adds " (default)".
std::string font_size_text(float size);
std::string font_size_entry_text(float step);
// An entry is selected when it is within 0.01 of the current value.
bool step_selected(float step, float current);

void theme_choice_row(settings::ThemePreference& theme, std::string_view description, bool& changed);
void zoom_and_font_rows(float& zoom, float& font_size, bool& changed);
void cursor_shape_rows(settings::CursorShape& cursor_type, bool& cursor_blink, bool& changed);
void block_divider_rows(bool& changed, bool& show_block_dividers, bool& compact_block_header);
// "Dim inactive panes": a switch bound to the field; sets `changed` on a flip.
void dim_inactive_panes_row(bool& dim_inactive_panes, bool& changed);
// What runs and why; while the crash-fallback marker is set, a button removes it.
void renderer_row();

}  // namespace drav::app
