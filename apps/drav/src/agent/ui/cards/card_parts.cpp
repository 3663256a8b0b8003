/*
 * Reserves room, senses clicks and paints the small pieces of the cards in the current ImGui
 * window, so a window must be open when they are called. A clickable piece takes its rect from
 * `take_rect`, hands the same rect to `sense` and paints into it, which keeps the picture and the
 * click area together. Ids are plain hashes built from a parent id, independent of ImGui's id
 * stack. Wrapped text is counted and painted through one shared line breaker, so the room reserved
 * fits the lines drawn. The sense observer is the one piece of state held here.
 */
#include "agent/ui/cards/card_parts.h"
#include "agent/ui/helpers/transcript_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "drav/ui/area.h"
#include "drav/ui/repaint.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::agent::card_parts {

namespace {
ImVec2 im(ui::Vec2 v) { return ImVec2(v.x, v.y); }
// A function-local static handed out by reference, so the setter and `sense` work on the same
// object. It starts empty, which is why `sense` tests it before calling.
std::function<void(std::uint32_t, ui::Rect)>& observer() {
  static std::function<void(std::uint32_t, ui::Rect)> f;
  return f;
}
}  // namespace

void set_sense_observer(std::function<void(std::uint32_t, ui::Rect)> f) { observer() = std::move(f); }

// The hash of the key seeds the hash of the 16 bytes of salt and index. Index 3 in two
// conversations therefore gives two ids, as do two keys for one item.
std::uint32_t item_id(std::string_view key, std::uint64_t salt, std::size_t index) {
  const std::array<std::uint64_t, 2> parts{salt, std::uint64_t(index)};
  return ImHashData(parts.data(), sizeof parts, ImHashStr(key.data(), key.size()));
}

// The parent is the seed, so "allow" under one card differs from "allow" under another.
std::uint32_t sub_id(std::uint32_t parent, std::string_view key) { return ImHashStr(key.data(), key.size(), parent); }

std::uint32_t sub_id(std::uint32_t parent, std::string_view key, std::size_t n) {
  const std::uint64_t v = n;
  return ImHashData(&v, sizeof v, sub_id(parent, key));
}

// The cursor is read first because `ItemSize` moves it on to the next line.
ui::Rect take_rect(float w, float h) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::ItemSize(ImVec2(w, h));
  return ui::Rect{{at.x, at.y}, {at.x + w, at.y + h}};
}

// Zero or less adds nothing at all; a `Dummy` of no height would still bring the item spacing with
// it.
void space(float h) {
  if (h > 0) ImGui::Dummy(ImVec2(0, h));
}

void indent_next(float indent) { ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent); }

// The rect must already be reserved, as nothing here moves the cursor. The observer is told before
// the clip test, so it also learns of items scrolled out of view. For those `ItemAdd` returns
// false and the result stays all false.
Sense sense(std::uint32_t id, ui::Rect r, bool hand, bool nav) {
  Sense s;
  if (observer()) observer()(id, r);
  const ImRect bb(im(r.min), im(r.max));
  if (!ImGui::ItemAdd(bb, id, nullptr, nav ? ImGuiItemFlags_None : ImGuiItemFlags_NoNav)) return s;
  bool held = false;
  s.clicked = ImGui::ButtonBehavior(bb, id, &s.hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
  s.double_clicked = s.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  if (s.hovered && hand) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return s;
}

// The painter centres text on its point, so half the width is added: text 40 wide at x 10 is
// centred on 30.
void text_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba colour) {
  p.text({x + ui::text_width(text, font) * 0.5f, cy}, text, font, colour);
}

void wrapped_label(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap_width) {
  ui::FontScope scope(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  // The wrap position is an x within the window and not a width, hence the cursor's x is added.
  // The text goes out unformatted, so a percent sign in it is harmless.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

namespace {
// Where the line starting at `s` ends when wrapped at `wrap` (past its break or spaces).
const char* next_wrapped_line(ImFont* font, float size, const char* s, const char* end, float wrap) {
  const char* nl = static_cast<const char*>(std::memchr(s, '\n', std::size_t(end - s)));
  const char* limit = nl ? nl : end;
  // The call wants a scale and not a size: 12 points in a font built at 16 is 0.75.
  const char* cut = font->CalcWordWrapPositionA(size / font->FontSize, s, limit, wrap);
  if (cut == s) ++cut;  // one glyph wider than the room still takes its line
  // Reaching the limit also consumes the newline. An empty line takes this way too: `s` stands on
  // the newline, the step above moves `cut` past it, and `nl + 1` is returned. Otherwise the
  // spaces at the wrap are skipped, so the next line starts with a word.
  if (cut >= limit) return nl ? nl + 1 : end;
  while (cut < limit && *cut == ' ') ++cut;
  return cut;
}
}  // namespace

// Empty text has 0 lines, and a newline at the very end opens no further one: "a\n" counts as 1.
int wrapped_line_count(std::string_view text, ui::FontId font, float wrap) {
  ui::FontScope scope(font);
  ImFont* f = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  int lines = 0;
  const char* const end = text.data() + text.size();
  for (const char* s = text.data(); s < end; ++lines) s = next_wrapped_line(f, size, s, end, wrap);
  return lines;
}

void paint_wrapped_lines(ui::Vec2 top_left, std::string_view text, ui::FontId font, ui::Rgba colour, float wrap,
                         float line_height) {
  ui::FontScope scope(font);
  ImFont* f = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const char* const end = text.data() + text.size();
  // Centres the glyphs in their line: size 12 in a line height of 18 starts 3 points down.
  float y = top_left.y + (line_height - size) * 0.5f;
  for (const char* s = text.data(); s < end; y += line_height) {
    const char* line_end = next_wrapped_line(f, size, s, end, wrap);
    const char* shown_end = line_end;
    while (shown_end > s && (shown_end[-1] == '\n' || shown_end[-1] == ' ')) --shown_end;
    list->AddText(f, size, ImVec2(top_left.x, y), colour.packed(), s, shown_end);
    // Goes on from the full line end and not from the trimmed one, or the stripped break would be
    // met again as an empty line.
    s = line_end;
  }
}

// At least one line is reserved, so empty text still keeps its row. The colour is faded here
// because `paint_wrapped_lines` gives it to the draw list as it is.
void spaced_wrapped_label(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap, float line_height) {
  const int lines = std::max(wrapped_line_count(text, font, wrap), 1);
  const ui::Rect r = take_rect(wrap, float(lines) * line_height);
  if (ImGui::IsRectVisible(im(r.min), im(r.max)))
    paint_wrapped_lines(r.min, text, font, colour.faded(ui::current_area_opacity()), wrap, line_height);
}

// The room is taken even when the label is out of view, so scrolling never changes the layout;
// only the painting is skipped. Size 12 takes a height of 15.
ui::Rect label(std::string_view text, ui::FontId font, ui::Rgba colour) {
  const float w = ui::text_width(text, font);
  const ui::Rect r = take_rect(w, font.size * 1.25f);
  if (ImGui::IsRectVisible(im(r.min), im(r.max))) {
    auto p = ui::window_painter();
    p.text(r.center(), text, font, colour);
  }
  return r;
}

// The two opacities multiply: a fold at 0.5 in an area at 0.5 paints at 0.25.
ui::DrawListPainter faded_painter(float opacity) {
  return ui::DrawListPainter(ImGui::GetWindowDrawList(), ui::current_area_opacity() * opacity);
}

void check_mark(ui::Painter& p, ui::Vec2 c, ui::Rgba colour, float width) {
  const std::array<ui::Vec2, 3> pts{ui::Vec2{c.x - 4.65f, c.y}, ui::Vec2{c.x - 1.65f, c.y + 3.3f},
                                    ui::Vec2{c.x + 5.35f, c.y - 4.0f}};
  p.polyline(pts, false, ui::Stroke{width, colour});
}

void rounded_rect(ui::Rect r, float top, float bottom, ui::Rgba fill) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  // This draws straight to the list, so the window's alpha has to be worked into the colour by
  // hand.
  const ImU32 col = fill.faded(ImGui::GetStyle().Alpha).packed();
  if (std::fabs(top - bottom) < 0.01f) {
    list->AddRectFilled(im(r.min), im(r.max), col, top);
    return;
  }
  // Two halves: the upper with its top corners, the lower with its bottom ones.
  const float mid = (r.min.y + r.max.y) * 0.5f;
  // The upper half reaches half a point past the middle, so no seam shows between the two: from y
  // 0 to 20 it covers 0 to 10.5 and the lower one 10 to 20.
  list->AddRectFilled(im(r.min), ImVec2(r.max.x, mid + 0.5f), col, top, ImDrawFlags_RoundCornersTop);
  list->AddRectFilled(ImVec2(r.min.x, mid), im(r.max), col, bottom,
                      bottom > 0.01f ? ImDrawFlags_RoundCornersBottom : ImDrawFlags_RoundCornersNone);
}

bool wash_button(std::uint32_t id, std::string_view text, bool selected) {
  const ui::FontId font = ui::proportional_font(11.5f);
  const ui::Rect r = take_rect(ui::text_width(text, font) + 20.0f, 24.0f);
  const Sense s = sense(id, r);
  // The hover fade has an id of its own, derived from the button's, so it can't clash with other
  // state kept under that id.
  const float t = ui::animate_bool(sub_id(id, "wash"), s.hovered, 0.12f);
  // The transcript's wash button look; the cards sense their own clicks.
  const WashLook look = wash_button_look(selected, s.hovered, t);
  auto p = ui::window_painter();
  p.rect(r, 7.0f, look.fill, ui::Stroke{1.0f, look.outline});
  p.text(r.center(), text, font, look.label);
  return s.clicked;
}

// While closed the body isn't run at all, so it takes no room and none of its items exist in that
// frame.
bool fold_body(std::uint32_t, bool open, const std::function<void()>& body) {
  if (!open) return false;
  body();
  return true;
}

void dot_spinner(ui::Painter& p, ui::Rgba colour, ui::Vec2 centre, float radius, double time) {
  paint_dot_spinner(p, colour, centre, radius, time);
}

}  // namespace drav::agent::card_parts
