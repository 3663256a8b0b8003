/*
 * Turns what the user does over the drawn page picture into input commands for the live preview
 * session, and draws and drives the scrollbar that lies on it. take_preview_keys runs first in a
 * frame and claims the events if the picture had focus and was drawn; preview_pointer_input then
 * sends pointer, wheel and key input, and preview_scrollbar follows it. PreviewInputMemory carries
 * pressed buttons, click history, focus and the thumb grab from frame to frame. The naming, click
 * and geometry helpers work from their arguments alone, with no toolkit state.
 */
#include "tools/preview_input.h"

#include <algorithm>
#include <cmath>

#include "agent/ui/helpers/text_fit.h"
#include "drav/ui/color.h"
#include <imgui.h>

namespace drav::tools {

namespace lp = live_preview;

namespace {

// The right and bottom edges lie outside, so two rectangles that share an edge never both claim a
// point.
bool inside(ui::Rect r, ui::Vec2 p) { return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y; }

ui::Vec2 vec(ImVec2 v) { return {v.x, v.y}; }

// For pointer presses and releases, read from the toolkit's state. Unlike preview_modifiers it
// also reports the super key, as its own Meta bit.
std::uint32_t toolkit_modifiers(const ImGuiIO& io) {
  return (io.KeyAlt ? lp::kModAlt : 0u) | (io.KeyCtrl ? lp::kModCtrl : 0u) | (io.KeySuper ? lp::kModMeta : 0u) |
         (io.KeyShift ? lp::kModShift : 0u);
}

}  // namespace

std::optional<PreviewKeyName> preview_key_name(pane::Key key, pane::KeyMods mods) {
  using pane::Key;
  struct Named {
    Key key;
    const char* name;
    std::uint32_t vk;
  };
  static constexpr Named kNamed[] = {
      {Key::Down, "ArrowDown", 40}, {Key::Left, "ArrowLeft", 37}, {Key::Right, "ArrowRight", 39},
      {Key::Up, "ArrowUp", 38},     {Key::Escape, "Escape", 27},  {Key::Tab, "Tab", 9},
      {Key::Backspace, "Backspace", 8}, {Key::Enter, "Enter", 13}, {Key::Delete, "Delete", 46},
      {Key::Home, "Home", 36},      {Key::End, "End", 35},        {Key::PageUp, "PageUp", 33},
      {Key::PageDown, "PageDown", 34},
  };
  for (const auto& n : kNamed) {
    if (n.key != key) continue;
    // For the keys in this table the DOM key and code are the same word, so one name fills both
    // fields.
    PreviewKeyName out{n.name, n.name, std::nullopt, n.vk};
    // Enter alone carries text as well, a carriage return.
    if (key == Key::Enter) out.text = "\r";
    return out;
  }
  // Without Ctrl a letter gets no name here, as it arrives as a Text event. The offsets need the
  // letters to follow one another in pane::Key from A on: Ctrl+C has i = 2, so key "c", code
  // "KeyC" and virtual key 67.
  if (pane::is_letter(key) && mods.ctrl) {
    const int i = static_cast<int>(key) - static_cast<int>(Key::A);
    return PreviewKeyName{std::string(1, static_cast<char>('a' + i)), "Key" + std::string(1, static_cast<char>('A' + i)),
                          std::nullopt, static_cast<std::uint32_t>(65 + i)};
  }
  return std::nullopt;
}

std::uint32_t preview_modifiers(pane::KeyMods mods) {
  return (mods.alt ? lp::kModAlt : 0u) | (mods.ctrl ? lp::kModCtrl : 0u) | (mods.shift ? lp::kModShift : 0u);
}

std::uint32_t next_click_count(const std::optional<ClickMemory>& last, double now, ui::Vec2 pos) {
  if (!last) return 1;
  // The distance is taken from the previous press, not from the first of the series. Both limits
  // are strict, and count % 3 + 1 turns 1, 2, 3 into 2, 3, 1.
  const float dx = pos.x - last->pos.x, dy = pos.y - last->pos.y;
  if (now - last->time < kMultiClickSeconds && std::sqrt(dx * dx + dy * dy) < kMultiClickDistance)
    return last->count % 3 + 1;
  return 1;
}

ui::Vec2 preview_wheel_delta(WheelUnit unit, ui::Vec2 delta, float picture_height) {
  // The sign turns because the toolkit counts a wheel turned up as positive while a page counts
  // scrolling down as positive: one line up, y = 1, becomes -100.
  const float f = unit == WheelUnit::Points ? 1.0f : unit == WheelUnit::Lines ? 100.0f : picture_height;
  return {-delta.x * f, -delta.y * f};
}

ui::Vec2 page_point(ui::Rect picture, ui::Vec2 p) {
  // The inner max keeps the upper bound from going below 0, which std::clamp does not allow. With
  // a picture starting at x = 100 and 400 wide, a pointer at 520 gives 400, the right edge.
  return {std::clamp(p.x - picture.min.x, 0.0f, std::max(picture.width(), 0.0f)),
          std::clamp(p.y - picture.min.y, 0.0f, std::max(picture.height(), 0.0f))};
}

// Track and thumb for the present scroll. A strip 404 high with content 2000, viewport 400 and
// scroll 800 gives a track of 400, a thumb of 80, a max_scroll of 1600 and a fraction of 0.5, so
// the thumb starts 160 below the track's top.
ScrollbarGeometry scrollbar_geometry(ui::Rect strip, const PreviewScroll& s) {
  ScrollbarGeometry g;
  g.track_top = strip.min.y + 2;
  g.track_length = std::max(strip.max.y - 2 - g.track_top, 0.0f);
  g.max_scroll = std::max(s.content_height - s.viewport_height, 0.0f);
  const float c = g.track_length;
  // The thumb is at least 28 long so it stays easy to grab, but never longer than the track;
  // min(c, 28) keeps the lower bound from passing the upper one on a very short track.
  g.thumb_length = std::clamp(c * s.viewport_height / std::max(s.content_height, 1.0f), std::min(c, 28.0f), c);
  g.fraction = g.max_scroll > 0 ? std::clamp(s.scroll_y / g.max_scroll, 0.0f, 1.0f) : 0.0f;
  g.thumb_top = g.track_top + g.fraction * (c - g.thumb_length);
  return g;
}

float scroll_for_drag(const ScrollbarGeometry& g, float y, float grab) {
  // The inverse of thumb_top in scrollbar_geometry: with a track of 400, a thumb of 80 and a grab
  // of 20, a pointer 180 below the track's top gives 160 / 320 = 0.5. The max avoids dividing by
  // zero when the thumb fills the track.
  const float f = std::clamp((y - grab - g.track_top) / std::max(g.track_length - g.thumb_length, 1.0f), 0.0f, 1.0f);
  return std::round(std::clamp(g.max_scroll * f, 0.0f, g.max_scroll));
}

std::optional<float> scroll_for_track_click(const ScrollbarGeometry& g, const PreviewScroll& s, float y) {
  float target;
  if (y < g.thumb_top)
    target = s.scroll_y - s.viewport_height;
  else if (y > g.thumb_top + g.thumb_length)
    target = s.scroll_y + s.viewport_height;
  else
    return std::nullopt;
  return std::round(std::clamp(target, 0.0f, g.max_scroll));
}

ui::Rect preview_scrollbar_strip(ui::Rect picture) {
  return {{picture.max.x - 14, picture.min.y + 2}, {picture.max.x - 1, picture.max.y - 2}};
}

bool preview_needs_scrollbar(const std::optional<PreviewScroll>& s) {
  return s && s->content_height > s->viewport_height + 1.0f;
}

bool preview_pointer_input(PreviewInputMemory& m, lp::LivePreview& live, ui::Rect picture,
                           std::optional<ui::Rect> excluded, std::span<const pane::InputEvent> keys) {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetCursorScreenPos(ImVec2(picture.min.x, picture.min.y));
  // The scrollbar, submitted after, takes the pointer over its strip.
  ImGui::SetNextItemAllowOverlap();
  ImGui::InvisibleButton("live_preview_picture",
                         ImVec2(std::max(picture.width(), 1.0f), std::max(picture.height(), 1.0f)),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  // A menu, pop-up or another window over the point keeps it from the page.
  const bool window_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // A point on the scrollbar strip is not the page's, though it lies in the picture. The hover
  // flag above keeps window_hovered true while the picture's own button is held down.
  const auto reaches_page = [&](ui::Vec2 p) {
    return window_hovered && inside(picture, p) && !(excluded && inside(*excluded, p));
  };
  const std::uint32_t mods = toolkit_modifiers(io);
  const ui::Vec2 pos = vec(io.MousePos);

  if (io.MouseDelta.x != 0 || io.MouseDelta.y != 0) {
    // With the left button held, moves go on past the picture's edge, clamped by page_point, so a
    // drag begun on the page is not cut short there.
    if (reaches_page(pos) || m.held) live.send(lp::command::Input{lp::input::MouseMove{m.held, page_point(picture, pos).x,
                                                                                        page_point(picture, pos).y}});
  }
  for (int b = 0; b < 3; ++b) {
    if (!io.MouseClicked[b]) continue;
    const ui::Vec2 p = vec(io.MouseClickedPos[b]);
    if (!reaches_page(p)) {
      // A press elsewhere takes the keys back; one on the scrollbar leaves them.
      if (!(excluded && inside(*excluded, p) && window_hovered)) m.focused = false;
      continue;
    }
    m.focused = true;
    // Counted before the memory is overwritten, because the count compares this press with the
    // previous one.
    const std::uint32_t count = next_click_count(m.clicks, io.MouseClickedTime[b], p);
    m.clicks = ClickMemory{io.MouseClickedTime[b], p, count};
    if (b == 0) m.held = true;
    // Remembers that the page saw this press, so that the loop below sends the matching release
    // and no other.
    m.pressed_mask |= 1u << b;
    const ui::Vec2 pt = page_point(picture, p);
    live.send(lp::command::Input{lp::input::MouseButton{static_cast<std::uint8_t>(b), true, pt.x, pt.y, count, mods}});
  }
  // Releases are sent wherever the pointer is by now; a page that got a press without its release
  // would go on treating the button as down.
  for (int b = 0; b < 3; ++b) {
    if (!io.MouseReleased[b] || !(m.pressed_mask & (1u << b))) continue;
    m.pressed_mask &= ~(1u << b);
    if (b == 0) m.held = false;
    // The release repeats the count of the last press, so a double click ends with 2 as it began.
    const std::uint32_t count = m.clicks && m.clicks->count >= 2 ? m.clicks->count : 1;
    const ui::Vec2 pt = page_point(picture, pos);
    live.send(lp::command::Input{lp::input::MouseButton{static_cast<std::uint8_t>(b), false, pt.x, pt.y, count, mods}});
  }
  if ((io.MouseWheel != 0 || io.MouseWheelH != 0) && reaches_page(pos)) {
    // The window system gives wheel notches in lines.
    const ui::Vec2 d = preview_wheel_delta(WheelUnit::Lines, {io.MouseWheelH, io.MouseWheel}, picture.height());
    const ui::Vec2 pt = page_point(picture, pos);
    live.send(lp::command::Input{lp::input::Wheel{pt.x, pt.y, d.x, d.y}});
  }
  // Focus set or lost by a press above already counts here, so keys of the same frame follow it.
  if (m.focused) {
    for (const pane::InputEvent& e : keys) {
      switch (e.kind) {
        case pane::InputEventKind::Key: {
          if (!e.key) break;
          auto name = preview_key_name(*e.key, e.mods);
          if (!name) break;
          live.send(lp::command::Input{lp::input::Key{e.pressed, name->key, name->code, name->text, name->virtual_key,
                                                      preview_modifiers(e.mods)}});
          break;
        }
        case pane::InputEventKind::Text:
        case pane::InputEventKind::Paste:
          if (!e.text.empty()) live.send(lp::command::Input{lp::input::Text{e.text}});
          break;
        case pane::InputEventKind::Copy:
        case pane::InputEventKind::Cut:
          break;
      }
    }
  }
  return m.focused;
}

void preview_scrollbar(PreviewInputMemory& m, lp::LivePreview& live, ui::Rect strip, PreviewScroll& s) {
  const ScrollbarGeometry g = scrollbar_geometry(strip, s);
  ImGui::SetCursorScreenPos(ImVec2(strip.min.x, strip.min.y));
  ImGui::InvisibleButton("live_preview_scrollbar", ImVec2(std::max(strip.width(), 1.0f), std::max(strip.height(), 1.0f)));
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  const ImGuiIO& io = ImGui::GetIO();
  const ui::Vec2 p = vec(io.MousePos);
  // Changes under one point are not sent. scroll_y is set at once, so the thumb follows the
  // pointer without waiting for the session.
  const auto apply = [&](float target) {
    if (std::fabs(target - s.scroll_y) >= 1.0f) {
      s.scroll_y = target;
      live.send(lp::command::Input{lp::input::ScrollTo{target}});
    }
  };
  if (ImGui::IsItemActivated()) {
    const ui::Vec2 c = vec(io.MouseClickedPos[0]);
    const bool on_thumb = c.x >= strip.min.x && c.x < strip.max.x && c.y >= g.thumb_top && c.y <= g.thumb_top + g.thumb_length;
    // On the thumb, the grab offset keeps it from jumping under the pointer. On the track the
    // thumb is held by its middle, should a drag follow.
    m.grab = on_thumb ? c.y - g.thumb_top : g.thumb_length / 2;
    m.dragging = false;
    if (!on_thumb) {
      if (auto t = scroll_for_track_click(g, s, c.y)) apply(*t);
    }
  }
  // A still press on the track only pages; without the movement test it would also count as a drag
  // and jump to the pointer. Once begun, the drag goes on through frames with no movement.
  if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f) && (io.MouseDelta.y != 0 || m.dragging)) {
    m.dragging = true;
    apply(scroll_for_drag(g, p.y, m.grab.value_or(g.thumb_length / 2)));
  }
  if (!active) {
    m.grab.reset();
    m.dragging = false;
  }
  // Computed again because apply may have changed scroll_y since g was made.
  const ScrollbarGeometry now = scrollbar_geometry(strip, s);
  const bool lit = hovered || active;
  const float w = lit ? 8.0f : 5.0f;
  const ui::Rgba c = ui::is_light_theme() ? (lit ? ui::Rgba{55, 58, 63, 230} : ui::Rgba{57, 58, 62, 153})
                                          : (lit ? ui::Rgba{171, 171, 171, 230} : ui::Rgba{93, 93, 93, 153});
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(strip.max.x - 3 - w, now.thumb_top),
                                            ImVec2(strip.max.x - 3, now.thumb_top + now.thumb_length),
                                            IM_COL32(c.r, c.g, c.b, c.a), w / 2);
}

std::string fit_text_to_width(std::string_view text, ui::FontId font, float max_width) {
  return agent::truncate_to_width(text, font, max_width);
}

PreviewKeyRoute& preview_key_route() {
  static PreviewKeyRoute route;
  return route;
}

void take_preview_keys(std::vector<pane::InputEvent>& frame_events) {
  PreviewKeyRoute& r = preview_key_route();
  // Events left from the last frame are dropped, whether they were used or not.
  r.events.clear();
  const bool take = r.picture_focused && r.drawn;
  // The picture must be drawn again before the next call. If it was not, say because another tab
  // is showing, it loses focus and the events stay with the window.
  r.drawn = false;
  if (!take) {
    r.picture_focused = false;
    return;
  }
  // Every kind of event goes: keys, typed text, copy, cut and paste.
  r.events = std::move(frame_events);
  // A moved-from vector has no guaranteed content, so it is emptied for the steps that read it
  // next.
  frame_events.clear();
}

}  // namespace drav::tools
