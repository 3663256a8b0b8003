#pragma once
// The framed floating window that every secondary window of the main window is drawn in: one
// constant look per window kind, chosen by the current theme each time it is drawn.
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::ui {

// The window kinds drawn through the frame, in the order of the style table.
enum class DialogKind : std::uint8_t {
  PermissionsSetup,
  AccountMenu,
  ConversationExport,
  Handoff,
  NotificationCentre,
  NotificationToast,
  About,
  AllShortcuts,
  QuickReference,
  WhatsNew,
  LinkConfirmation,
  CommandPalette,
  ChipInfo,
  HistoryPopup,
};
inline constexpr int kDialogKindCount = 14;

struct ThemedColor {
  ui::Rgba light, dark;
  constexpr ui::Rgba pick(bool light_theme) const { return light_theme ? light : dark; }
  constexpr bool operator==(const ThemedColor&) const = default;
};

struct FrameShadow {
  ui::Vec2 offset;
  float blur = 0, spread = 0;
  ThemedColor color;
  constexpr bool operator==(const FrameShadow&) const = default;
};

struct DialogFrameStyle {
  float margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
  float outer_margin = 0;
  float radius_nw = 0, radius_ne = 0, radius_sw = 0, radius_se = 0;
  float outline_width = 1.0f;
  ThemedColor outline, fill;
  bool has_shadow = false;
  FrameShadow shadow;
};

const DialogFrameStyle& dialog_frame_style(DialogKind kind);

// The toast's outline: the kind's colour, premultiplied, with each of its four channels × 0.6
// (rounded, at most 255), back in straight alpha.
ui::Rgba toast_outline_color(ui::Rgba kind_color);

// Where the caller placed the window: the layer it is raised in, and a point with the pivot
// of the window that sits on it (0,0 top-left, 0.5,0.5 centred).
enum class DialogLayer : std::uint8_t { Foreground, Tooltip };
struct DialogArea {
  const char* id;
  DialogLayer layer = DialogLayer::Foreground;
  ui::Vec2 at;
  ui::Vec2 pivot;
  // Opens without taking the keyboard focus, so the prompt box beneath keeps typing.
  bool keeps_focus = false;
};

// Keeps a window of `size` placed at `top_left` inside `screen`; as much as fits stays visible,
// the top-left corner first.
ui::Vec2 keep_inside_screen(ui::Vec2 top_left, ui::Vec2 size, ui::Rect screen);

struct DialogResponse {
  ui::Rect rect;
  bool hovered = false;
};

// The window fades in over the toolkit's animation time from the first frame it is drawn in
// (each time it appears), everything inside it at the same opacity.
using DialogContents = void (*)(void* captured);
DialogResponse show_styled_window(const DialogArea& area, const DialogFrameStyle& style, DialogContents contents,
                                  void* captured);

// Inside the contents: makes them `width` wide without taking a line.
void hold_contents_width(float width);
// A line of the contents in one font and colour, wrapped `wrap_width` from where it starts
// (0: never wrapped); and an empty line `height` high.
void sheet_text(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap_width);
void sheet_space(float height);

// A button of the dialogs' rows: 12.5-point text, radius 6, a 1-point outline, at least 26
// high. Primary: filled and outlined in the colour with white / near-black text. Secondary:
// the text in the colour on the control fill. True when clicked.
bool dialog_button(const char* text, ui::Rgba colour, bool primary);

// Check boxes, radio buttons and fields inside a sheet: the control fill with an outline, so
// they stay visible on the sheet's own fill. Pop with pop_sheet_control_colours.
void push_sheet_control_colours();
void pop_sheet_control_colours();

// Calls `contents()` exactly once inside the frame.
template <class F>
DialogResponse show_styled_window(const DialogArea& area, const DialogFrameStyle& style, F&& contents) {
  return show_styled_window(
      area, style, [](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); }, &contents);
}

}  // namespace drav::ui
