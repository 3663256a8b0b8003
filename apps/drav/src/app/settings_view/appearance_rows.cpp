/*
 * Draws the Appearance page's rows and writes each pick straight into the caller's setting,
 * raising the changed flag so that the caller can tell. Choices travel as positions in small
 * tables, while zoom and font size travel as floats that are matched to fixed steps with a
 * tolerance. The renderer row edits no setting: it reports the shared renderer flags and can
 * remove the fallback marker.
 */
#include "app/settings_view/appearance_rows.h"

#include <imgui.h>

#include <charconv>
#include <cmath>
#include <span>

#include "agent/ui/helpers/tooltips.h"
#include "app/settings_view/widgets.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/widgets.h"
#include "startup/renderer_choice.h"

namespace drav::app {
namespace {

// The order must match the labels in theme_choice_row, since a picked position indexes this table:
// "Light" is position 1 and gives kThemes[1]. kCursors is tied to the labels in cursor_shape_rows
// in the same way.
constexpr std::array<settings::ThemePreference, 3> kThemes = {
    settings::ThemePreference::Dark, settings::ThemePreference::Light, settings::ThemePreference::System};
constexpr std::array<settings::CursorShape, 3> kCursors = {settings::CursorShape::Bar, settings::CursorShape::Block,
                                                           settings::CursorShape::Underline};

template <class E, std::size_t N>
std::size_t index_of(const std::array<E, N>& table, E value) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i] == value) return i;
  // A value that is not in the table shows as the first option; the setting itself stays unchanged
  // until the user picks.
  return 0;
}

// to_chars ignores the locale, and precision 0 rounds to a whole number. The largest float needs
// 39 digits, so the buffer has room to spare.
std::string whole_number(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
  return r.ec == std::errc{} ? std::string(buf, r.ptr) : std::string("0");
}

// A selectable entry of an open drop-down; true when clicked.
bool step_entry(std::string_view text, bool selected) {
  // The entries share the hidden label "##step", so the text is pushed as an id to tell them
  // apart. Two entries with the same text in one popup would clash.
  ImGui::PushID(text.data(), text.data() + text.size());
  const bool clicked = ImGui::Selectable("##step", selected);
  const ImVec2 at = ImGui::GetItemRectMin(), end = ImGui::GetItemRectMax();
  const ui::FontId font = ui::proportional_font(ImGui::GetFontSize());
  // The selectable shows no text of its own. The text is painted over it by its centre, and adding
  // half its width to the left edge makes it left-aligned.
  settings_paint([&](ui::Painter& p) {
    p.text({at.x + ui::text_width(text, font) * 0.5f, (at.y + end.y) * 0.5f}, text, font,
           settings_colour::primary_text());
  });
  ImGui::PopID();
  return clicked;
}

// The entry function makes the text, so one loop serves both zoom and font size. Picking a step
// stores the step's exact value, which removes any small drift in the old one.
template <std::size_t N>
void steps_popup(const std::array<float, N>& steps, float& value, bool& changed, std::string (*entry)(float)) {
  for (const float step : steps) {
    const std::string text = entry(step);
    if (step_entry(text, step_selected(step, value))) {
      value = step;
      changed = true;
    }
  }
}

void zoom_steps_popup(float& zoom, bool& changed) { steps_popup(kZoomSteps, zoom, changed, zoom_text); }
void font_size_steps_popup(float& size, bool& changed) {
  steps_popup(kFontSizeSteps, size, changed, font_size_entry_text);
}

void zoom_dropdown(ui::RightToLeftRow& row, float& zoom, bool& changed) {
  row.place({110, ImGui::GetFrameHeight()});
  // The button shows the real value even when no step matches it. The width given here repeats the
  // one reserved by the row, so the two must change together.
  agent::labeled_dropdown("zoom_dropdown", zoom_text(zoom), 110, [&] { zoom_steps_popup(zoom, changed); });
}

void font_size_dropdown(ui::RightToLeftRow& row, float& size, bool& changed) {
  row.place({110, ImGui::GetFrameHeight()});
  agent::labeled_dropdown("font_size_dropdown", font_size_text(size), 110,
                          [&] { font_size_steps_popup(size, changed); });
}

// The kit's segmented choice and radio group size themselves; the row places them flush right.
float choice_width(std::span<const std::string_view> options) {
  // Labels 25, 28 and 42 wide give 4 + 51 + 54 + 68 = 177. The figures must follow the control's
  // own padding, or it no longer ends flush right.
  float w = 4;
  for (std::string_view o : options) w += ui::text_width(o, ui::proportional_font(12.5f)) + 26;
  return w;
}
float radio_width(std::span<const std::string_view> options) {
  // Each option adds a gap of 18 after it, and starting at -18 takes off the one after the last.
  // Labels 20, 30 and 50 wide give -18 + 62 + 72 + 92 = 208, which holds two gaps.
  float w = -18;
  for (std::string_view o : options) w += ui::text_width(o, ui::proportional_font(12.5f)) + 24 + 18;
  return w;
}

}  // namespace

std::string zoom_text(float zoom) { return whole_number(zoom * 100.0f) + "%"; }

std::string font_size_text(float size) { return whole_number(size) + " pt"; }

std::string font_size_entry_text(float step) {
  std::string out = font_size_text(step);
  if (step_selected(step, 15.0f)) out += " (default)";
  return out;
}

// A tolerance is used because stored floats need not equal a step exactly. The steps lie at least
// 0.1 apart, so at most one can match; a zoom of 1.05 matches none, though the button still reads
// "105%".
bool step_selected(float step, float current) { return std::abs(step - current) < 0.01f; }

void theme_choice_row(settings::ThemePreference& theme, std::string_view description, bool& changed) {
  settings_control_row("Interface", description, 200, [&](ui::RightToLeftRow& row) {
    static constexpr std::string_view options[] = {"Dark", "Light", "System"};
    row.place({choice_width(options), 30});
    // Gives a position when the user picks and nothing otherwise, so the changed flag stays
    // untouched on idle frames.
    if (const auto i = settings_choice("theme_choice", options, index_of(kThemes, theme))) {
      theme = kThemes[*i];
      changed = true;
    }
  });
}

void zoom_and_font_rows(float& zoom, float& font_size, bool& changed) {
  settings_control_row("Zoom", "Scales the whole interface.", 110,
                       [&](ui::RightToLeftRow& row) { zoom_dropdown(row, zoom, changed); });
  settings_control_row("Font size", "The type size in the terminal and the transcript \u2014 15 pt is the default.",
                       110, [&](ui::RightToLeftRow& row) { font_size_dropdown(row, font_size, changed); });
}

void cursor_shape_rows(settings::CursorShape& cursor_type, bool& cursor_blink, bool& changed) {
  settings_control_row("Shape", "The text cursor's shape in the prompts and the terminal.", 260,
                       [&](ui::RightToLeftRow& row) {
                         static constexpr std::string_view options[] = {"Bar", "Block", "Underline"};
                         row.place({radio_width(options), 22});
                         if (const auto i = settings_radio_group("cursor_shape", options, index_of(kCursors, cursor_type))) {
                           cursor_type = kCursors[*i];
                           changed = true;
                         }
                       });
  if (settings_toggle_row("Blinking cursor", "The text cursor blinks while it waits for you to type.", cursor_blink,
                          false))
    changed = true;
}

void block_divider_rows(bool& changed, bool& show_block_dividers, bool& compact_block_header) {
  if (settings_toggle_row("Show block dividers", "Thin hairline between consecutive blocks.", show_block_dividers,
                          false))
    changed = true;
  if (settings_toggle_row("Compact block header",
                          "Fold directory \u00b7 time into the command row (the selected block keeps the full header).",
                          compact_block_header, false))
    changed = true;
}

void dim_inactive_panes_row(bool& dim_inactive_panes, bool& changed) {
  if (settings_toggle_row("Dim inactive panes", "Reduce brightness of panes without focus.", dim_inactive_panes, false))
    changed = true;
}

void renderer_row() {
  const RendererFlags& flags = renderer_flags();
  // Read once, so the status text and the retry row below agree within the frame even if a click
  // removes the marker.
  const bool marker = flags.fallback_in_force.load();
  // Made again only when what it says changes, so an idle frame allocates nothing for it.
  struct Status {
    std::optional<RendererChoice> choice;
    bool marker = false, errors = false, made = false;
    std::string text;
  };
  thread_local Status status;
  const std::optional<RendererChoice> choice = renderer_choice();
  const bool errors = flags.graphics_errors_this_session.load();
  // The made flag forces the first build: an empty choice with both flags false would otherwise
  // equal the default status and leave the text blank.
  if (!status.made || status.choice != choice || status.marker != marker || status.errors != errors)
    status = {choice, marker, errors, true, renderer_status_text(choice, marker, errors)};
  settings_info_row(nullptr, "Renderer", status.text);
  if (!marker) return;
  settings_control_row("Try the fast renderer again",
                       "Takes effect the next time you open Drav. If it crashes again, Drav will switch back on its "
                       "own.",
                       200, [&](ui::RightToLeftRow& row) {
                         const ui::FontId font = ui::proportional_font(12.5f);
                         row.place({ui::text_width("Try again next launch", font) + 28, 30});
                         if (hover_text_button("renderer_retry_button", "Try again next launch", false, true).clicked)
                           remove_fallback_marker();
                       });
}

}  // namespace drav::app
