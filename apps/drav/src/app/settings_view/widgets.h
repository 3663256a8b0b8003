#pragma once
// The settings window's widget kit: page headers, section headings, card captions, labelled
// rows with a trailing control, the animated switch, the search field, the hover button, popup
// items, the segmented choice, radios, badges, buttons, links and the framed text box. Every
// page of the window and the account, tab and drive screens draw with these; none of them
// writes a setting, they report what the user did.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::ui {
class RightToLeftRow;
}

namespace drav::app {

// The colour roles shared by every settings control, picked by the theme when drawn.
namespace settings_colour {
ui::Rgba primary_text();
ui::Rgba muted_text();
ui::Rgba accent();
ui::Rgba accent_tile();
ui::Rgba accent_wash();
ui::Rgba accent_line();
ui::Rgba success_green();
ui::Rgba text_on_green();
ui::Rgba chip_fill();
ui::Rgba chip_border();
ui::Rgba divider();
ui::Rgba field_fill();
ui::Rgba field_border();
ui::Rgba switch_track_off();
ui::Rgba hover_wash();      // rgb(235, 236, 239) / rgb(32, 32, 32)
ui::Rgba control_hover();   // rgb(234, 238, 247) / rgb(48, 48, 48)
ui::Rgba control_border();  // rgb(198, 202, 214) / rgb(49, 49, 49)
}  // namespace settings_colour

// A colour at n %: every channel of its premultiplied form, alpha included, times n/100
// rounded, handed back with straight alpha.
ui::Rgba at_percent(ui::Rgba colour, float percent);
// Each channel the nearest integer to from + c × (to − from), opaque.
ui::Rgba move_towards(ui::Rgba from, ui::Rgba to, float c);

// What a control did this frame.
struct ControlResponse {
  bool clicked = false;
  bool hovered = false;
  bool changed = false;
  bool focused = false;
  bool lost_focus = false;
  ui::Rect rect;
};

// Sends the kit's shapes to `painter` instead of the window's draw list while it lives (for
// exact geometry checks); labels are still the toolkit's.
class SettingsPainterOverride {
 public:
  explicit SettingsPainterOverride(ui::Painter* painter);
  ~SettingsPainterOverride();
  SettingsPainterOverride(const SettingsPainterOverride&) = delete;
  SettingsPainterOverride& operator=(const SettingsPainterOverride&) = delete;

 private:
  ui::Painter* previous_;
};

// The override in force, or null.
ui::Painter* settings_painter_override();
// Runs `f` with the override, else with the current window's painter.
template <class F>
void settings_paint(F&& f) {
  if (ui::Painter* p = settings_painter_override()) {
    f(*p);
    return;
  }
  ui::DrawListPainter p = ui::window_painter();
  f(p);
}

// Whether `r` shows in the current window's clip; always while the override records, so a check
// sees every shape.
bool settings_paints_visible(ui::Rect r);
// Like settings_paint, but shapes wholly inside `bounds` that are out of sight are not sent,
// as the toolkit skips its own clipped items.
template <class F>
void settings_paint_within(ui::Rect bounds, F&& f) {
  if (settings_paints_visible(bounds)) settings_paint(std::forward<F>(f));
}

// The height the kit gives interactive controls.
inline constexpr float kSettingsInteractHeight = 28.0f;

void settings_page_header(std::string_view title, std::optional<std::string_view> subtitle);
void settings_section_heading(std::string_view title);
void settings_card(std::string_view caption);

// The text column's width: clamp(available − reserved − 18, 160, 720).
float settings_text_column_width(float available, float reserved);
// A row's text column `width` wide: the label, and the description under it; a lone label
// sits on the row's centre line. The account pages lay their own rows out with it.
void settings_label_column(float width, std::string_view label, std::string_view description);
// The trailing control places itself with the row (its size first). It refers to the caller's
// callable for the call only, so a row costs no allocation.
class TrailingControl {
 public:
  TrailingControl() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TrailingControl>>>
  TrailingControl(F&& f)  // NOLINT: converts like a function would
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, ui::RightToLeftRow& row) { (*static_cast<std::remove_reference_t<F>*>(o))(row); }) {}
  explicit operator bool() const { return call_ != nullptr; }
  void operator()(ui::RightToLeftRow& row) const { call_(obj_, row); }

 private:
  void* obj_ = nullptr;
  void (*call_)(void*, ui::RightToLeftRow&) = nullptr;
};
void settings_control_row(std::string_view label, std::string_view description, float reserved,
                          const TrailingControl& trailing);
// True in the frame the switch flipped `value`.
bool settings_toggle_row(std::string_view label, std::string_view description, bool& value, bool dimmed);
void settings_badge_row(std::string_view label, std::string_view description, std::string_view badge);
using IconPainter = std::function<void(ui::Painter&, ui::Vec2 centre, ui::Rgba colour)>;
void settings_info_row(const IconPainter* icon, std::string_view label, std::string_view description);

// The switch's colours and knob for an animation value t and the theme in force.
struct SwitchLook {
  ui::Rgba track;
  ui::Rgba knob;
  float knob_x = 0;
};
SwitchLook switch_look(ui::Rect r, float t, bool dimmed);
// Never changes the flag itself; clicked on a click or Space/Enter while focused.
ControlResponse settings_pill_button(std::uint32_t id, bool on, bool dimmed, float width, float height);
bool small_pill_button(bool on);
void paint_bell_glyph(ui::Painter& p, ui::Rgba colour, ui::Vec2 centre);

// The search field: a rounded 30-point box, the magnifier optional; the focus request holds
// in every frame it is set.
ControlResponse focus_text_field(std::string_view id, std::string& text, std::string_view hint, bool magnifier,
                                 bool request_focus, float width);
// "primary" is the filled green look; a disabled button only senses hover.
ControlResponse hover_text_button(std::string_view id, std::string_view text, bool primary, bool enabled);

ControlResponse popup_check_item(bool checked, std::string_view label);
bool popup_check_toggle(bool& value, std::string_view label);
void popup_section_title(std::string_view text);
void popup_note_label(std::string_view text);
void popup_separator(float space);

// The index of a segment clicked that differs from `current`.
std::optional<std::size_t> settings_choice(std::string_view id, std::span<const std::string_view> options,
                                           std::size_t current);
std::optional<std::size_t> settings_radio_group(std::string_view id, std::span<const std::string_view> options,
                                                std::size_t current);
void settings_badge(std::string_view text, bool accent);
ControlResponse settings_button(std::string_view text, bool enabled, float min_width, float min_height);
bool settings_link(std::string_view text, ui::Rgba colour);
ControlResponse settings_text_box(std::string_view id, std::string& text, float width);

struct KeySaveMessage {
  std::string text;
  bool ok = false;
};
// Outcome 0 neither store took the key, 2 the OS keychain, 3 the local 0600 file.
KeySaveMessage key_save_message(std::string_view provider, std::uint8_t outcome);

// A text item in a font and colour, wrapped `wrap_width` (> 0) from the cursor; measured and
// broken into lines once while its text, font and width stay the same.
void settings_label(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap_width);
// A paragraph in the page's own wrap width, and a vertical gap.
void settings_wrapped_text(std::string_view text, ui::Rgba colour, float size = 12);
void settings_gap(float height);

}  // namespace drav::app
