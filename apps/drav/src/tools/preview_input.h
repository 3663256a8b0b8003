#pragma once
// The live page picture behaving like the page: pointer, wheel and keys on it become input for
// the preview's browser, with page coordinates, click counts and modifier bits; the preview's
// own scrollbar (the browser's are hidden); and the cut of the address to its box.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/font_id.h"
#include "drav/ui/painter.h"
#include "live_preview/mod.h"
#include "pane/input_event.h"

namespace drav::tools {

struct PreviewKeyName {
  std::string key;
  std::string code;
  std::optional<std::string> text;
  std::uint32_t virtual_key = 0;
  bool operator==(const PreviewKeyName&) const = default;
};
// The DOM names of a key, nothing for keys that reach the page as typed text (or not at all).
std::optional<PreviewKeyName> preview_key_name(pane::Key key, pane::KeyMods mods);
// The protocol's bits: Alt 1, Ctrl 2, Shift 8 (the command key is Ctrl here).
std::uint32_t preview_modifiers(pane::KeyMods mods);

struct ClickMemory {
  double time = 0;
  ui::Vec2 pos;
  std::uint32_t count = 0;
};
inline constexpr double kMultiClickSeconds = 0.4;
inline constexpr float kMultiClickDistance = 5.0f;
// 1, 2, 3, 1, ... for presses close in time and place; 1 otherwise.
std::uint32_t next_click_count(const std::optional<ClickMemory>& last, double now, ui::Vec2 pos);

enum class WheelUnit : std::uint8_t { Points, Lines, Pages };
// The page's wheel deltas for the toolkit's: negated, times 1, 100 or the picture's height.
ui::Vec2 preview_wheel_delta(WheelUnit unit, ui::Vec2 delta, float picture_height);

// The pointer's page point: its offset in the picture, clamped to the picture.
ui::Vec2 page_point(ui::Rect picture, ui::Vec2 p);

struct PreviewScroll {
  float scroll_y = 0;
  float viewport_height = 0;
  float content_height = 0;
};

struct ScrollbarGeometry {
  float track_top = 0;
  float track_length = 0;
  float max_scroll = 0;
  float thumb_length = 0;
  float fraction = 0;
  float thumb_top = 0;
};
ScrollbarGeometry scrollbar_geometry(ui::Rect strip, const PreviewScroll& s);
// The scroll position for the thumb dragged with the pointer at `y` and grabbed `grab` below its top.
float scroll_for_drag(const ScrollbarGeometry& g, float y, float grab);
// A click on the track above or below the thumb: one viewport up or down, within the page.
std::optional<float> scroll_for_track_click(const ScrollbarGeometry& g, const PreviewScroll& s, float y);
// The scrollbar's strip for a picture: 13 wide, 14 to 1 inside its right edge, 2 in top and bottom.
ui::Rect preview_scrollbar_strip(ui::Rect picture);
// Shown only for a page taller than its viewport by more than a point.
bool preview_needs_scrollbar(const std::optional<PreviewScroll>& s);

// What the picture keeps between frames.
struct PreviewInputMemory {
  bool held = false;
  std::uint32_t pressed_mask = 0;  // buttons whose press reached the page
  std::optional<ClickMemory> clicks;
  bool focused = false;  // after the last frame, for the window's key routing
  std::optional<float> grab;  // the scrollbar's grab offset while dragged
  bool dragging = false;
};

// This frame's pointer and wheel on the picture (from the toolkit) and, while it has focus, the
// key, text and paste events routed to it, sent to the session. Gives whether the picture has
// keyboard focus. Call it before preview_scrollbar, which sits over the picture.
bool preview_pointer_input(PreviewInputMemory& memory, live_preview::LivePreview& live, ui::Rect picture,
                           std::optional<ui::Rect> excluded, std::span<const pane::InputEvent> keys);
void preview_scrollbar(PreviewInputMemory& memory, live_preview::LivePreview& live, ui::Rect strip,
                       PreviewScroll& scroll);

// The text itself if it fits, else the longest prefix with "…" that fits, else "…".
std::string fit_text_to_width(std::string_view text, ui::FontId font, float max_width);

// Keys for a focused picture: the window's chord steps run before the panel is drawn, so the
// picture's focus of the last frame decides whether they leave this frame's key, text, copy and
// paste events to it. GUI thread only.
struct PreviewKeyRoute {
  bool picture_focused = false;
  bool drawn = false;  // the picture was drawn since the last routing
  std::vector<pane::InputEvent> events;
};
PreviewKeyRoute& preview_key_route();
// The window's first step of a frame: while the picture drawn last frame has focus, its key,
// text, copy and paste events leave the frame's list for the picture.
void take_preview_keys(std::vector<pane::InputEvent>& frame_events);

}  // namespace drav::tools
