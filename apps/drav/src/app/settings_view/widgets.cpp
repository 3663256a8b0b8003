/*
 * Draws the text, rows and controls of the settings pages on top of ImGui. A widget usually
 * measures its text, claims a rectangle through allocate or interact, and then paints into that
 * rectangle through paint, so layout and input are settled before the drawing. Rows lay out their
 * text first, because its height decides where the control on the right is centred. What must
 * outlast a frame, such as label measurements, automatic ids, link hover and the page-header
 * marker, sits in the ui temp memory under hashed ids or fixed keys. Setting values stay with the
 * caller: toggles write through a reference, and choices return the index that was picked.
 */
#include "app/settings_view/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/repaint.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace settings_colour {
using ui::rgb;
using ui::themed;
// These are functions and not constants, so the themed pair is resolved again at each call.
ui::Rgba primary_text() { return themed(rgb(23, 24, 27), rgb(230, 230, 230)); }
ui::Rgba muted_text() { return themed(rgb(95, 97, 103), rgb(155, 155, 155)); }
ui::Rgba accent() { return themed(rgb(2, 38, 251), rgb(129, 147, 255)); }
// An opaque accent gets alpha 41 here (255 * 0.16, rounded), so the surface beneath shows through
// the tile.
ui::Rgba accent_tile() { return at_percent(accent(), 16); }
ui::Rgba accent_wash() { return themed(rgb(228, 232, 255), rgb(7, 12, 44)); }
ui::Rgba accent_line() { return at_percent(accent(), 35); }
ui::Rgba success_green() { return themed(rgb(15, 110, 42), rgb(180, 250, 114)); }
ui::Rgba text_on_green() { return themed(rgb(255, 255, 255), rgb(5, 5, 5)); }
ui::Rgba chip_fill() { return themed(rgb(228, 229, 232), rgb(42, 42, 42)); }
ui::Rgba chip_border() { return themed(rgb(201, 203, 208), rgb(42, 42, 42)); }
ui::Rgba divider() { return themed(rgb(216, 217, 220), rgb(30, 30, 30)); }
ui::Rgba field_fill() { return themed(rgb(247, 248, 250), rgb(18, 18, 18)); }
ui::Rgba field_border() { return themed(rgb(213, 214, 218), rgb(42, 42, 42)); }
ui::Rgba switch_track_off() { return themed(rgb(200, 202, 206), rgb(56, 56, 56)); }
ui::Rgba hover_wash() { return themed(rgb(235, 236, 239), rgb(32, 32, 32)); }
ui::Rgba control_hover() { return themed(rgb(234, 238, 247), rgb(48, 48, 48)); }
ui::Rgba control_border() { return themed(rgb(198, 202, 214), rgb(49, 49, 49)); }
}  // namespace settings_colour

namespace {

namespace C = settings_colour;

// Null means no override. SettingsPainterOverride sets it for a scope, and being thread_local it
// affects the calling thread only.
thread_local ui::Painter* t_painter_override = nullptr;

template <class F>
void paint(F&& f) {
  settings_paint(std::forward<F>(f));
}

ImRect im(ui::Rect r) { return ImRect(r.min.x, r.min.y, r.max.x, r.max.y); }
ui::Rect rect_at(ImVec2 pos, float w, float h) { return {{pos.x, pos.y}, {pos.x + w, pos.y + h}}; }

// ImGui adds the style's vertical item spacing after a Dummy as after any item, so the gap on
// screen is px plus that spacing.
void space(float px) { ImGui::Dummy(ImVec2(0.0f, px)); }

// Seeds the hash with the control's id, so "on", "hover" or "focus" gives each control its own
// slot. The length 0 makes ImHashStr read up to the terminator, so part must be null-terminated.
std::uint32_t sub_id(std::uint32_t id, const char* part) { return ImHashStr(part, 0, id); }
// The result depends on ImGui's current id stack as well as the text: the same text used twice in
// one scope gives the same id.
std::uint32_t id_of(std::string_view text) { return ImGui::GetID(text.data(), text.data() + text.size()); }

// The window's next automatic identifier: a counter per window that starts again each frame,
// so it is stable while the widgets drawn before it stay the same.
struct AutoIds {
  // No real frame has the number -1, so the first use takes the reset in next_auto_id.
  int frame = -1;
  int next = 0;
};
std::uint32_t next_auto_id() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  AutoIds& ids = ui::temp_get_or_insert<AutoIds>(window->ID, AutoIds{});
  // The first call of a frame restarts the count: the first widget hashes 0x5e70000, the second
  // 0x5e70001. A widget inserted ahead of them shifts the later ids, and with them any state
  // stored under those ids.
  if (ids.frame != ImGui::GetFrameCount()) ids = AutoIds{ImGui::GetFrameCount(), 0};
  return window->GetID(0x5e70000 + ids.next++);
}

// Only the page-header marker lives here: set by a header, taken by the next heading or card.
constexpr std::uint32_t kHeaderMarker = 0x5e771a6bu;
// Temp-memory key of the single LabelSizes memo shared by all labels.
constexpr std::uint32_t kLabelSizes = 0x5e7712e5u;
// Cleared rather than erased, so a page frame makes no allocation for it.
bool take_header_marker() {
  bool* m = ui::temp_get<bool>(kHeaderMarker);
  // Reading consumes the marker: of two cards after one page header, only the first gets the small
  // gap.
  const bool was = m && *m;
  if (m) *m = false;
  return was;
}

// The labels of the last frames as the toolkit laid them out, per text, font and wrap width:
// the size, and where the wrapped lines start and end, so an unchanged label is not wrapped
// again each frame (once to size it and once to draw it).
struct LabelSizes {
  struct Entry {
    // An owned copy, because the lookup key holds only the address and length of the text, and the
    // bytes at that address can change.
    std::string text;
    const ImFont* font = nullptr;
    float font_size = 0, wrap = 0;
    ImVec2 size;
    // Refreshed at each lookup; the periodic sweep in measured_label goes by it.
    int last_frame = 0;
    // Each wrapped line as [start, end) offsets; empty where the toolkit draws the text itself.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lines;
    float line_height = 0;
  };
  std::unordered_map<std::uint64_t, Entry> entries;
  // Last frame in which the housekeeping ran, so it runs once per frame however many labels are
  // drawn.
  int frame = -1;
  std::uint64_t atlas = 0;
};

// Spreads the input's bits over the whole word. The xor-shifts and the multiplication by an odd
// number can each be undone, so two different inputs never meet within one call; collisions come
// only from combining the parts of a key.
std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return x;
}

// The toolkit's wrapped drawing breaks a line where the font's word wrap says and skips the
// blanks after it; lines kept only where drawing them one by one gives the same glyphs: no line
// feeds, and whole-pixel line heights, so each line starts at the same height.
void break_lines(LabelSizes::Entry& e, const char* begin, const char* end) {
  // Every early return leaves lines empty, which tells label to hand the whole text to
  // RenderTextWrapped.
  e.lines.clear();
  const ImFont* font = e.font;
  if (e.wrap <= 0 || !font || font->FontSize <= 0 || std::memchr(begin, '\n', std::size_t(end - begin))) return;
  const float scale = e.font_size / font->FontSize;
  e.line_height = font->FontSize * scale;
  // A height of 15 passes; 14.5 does not, since adding it up line by line could round differently
  // from the toolkit's own drawing.
  if (e.line_height != std::trunc(e.line_height)) return;
  for (const char* s = begin; s < end;) {
    const char* eol = font->CalcWordWrapPositionA(scale, s, end, e.wrap);
    // A break position that makes no progress would loop forever, so the partial result is
    // dropped.
    if (eol <= s) return e.lines.clear();
    // Offsets are bytes from begin, not pointers, so they stay usable with the caller's text. "ab
    // cd" broken after "ab" gives [0,2) and, once the blank is skipped, [3,5).
    e.lines.emplace_back(std::uint32_t(s - begin), std::uint32_t(eol - begin));
    s = eol;
    while (s < end && (*s == ' ' || *s == '\t')) ++s;
  }
}

// Returns the memo's entry for this text under the current font, size and wrap width, measuring it
// only when none matches. Use the reference before the next call, which may sweep, clear or
// replace entries. The label's font must already be pushed, because the key and the measurement
// both read it from the context.
const LabelSizes::Entry& measured_label(const char* begin, const char* end, float wrap) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  LabelSizes* memo = ui::temp_get<LabelSizes>(kLabelSizes);
  if (!memo) memo = &ui::temp_set(kLabelSizes, LabelSizes{});
  if (memo->frame != g.FrameCount) {
    memo->frame = g.FrameCount;
    // Labels not drawn for a while go, a few hundred frames at a time.
    const int frame = g.FrameCount;
    // At frame 768, an entry last used at 511 goes and one used at 512 stays.
    if (frame % 256 == 0)
      std::erase_if(memo->entries, [frame](const auto& e) { return e.second.last_frame < frame - 256; });
    // A rebuilt atlas measures every text anew.
    const std::uint64_t atlas = ui::atlas_generation(ImGui::GetCurrentContext());
    // Clearing everything is needed because the font pointer and size in an entry may look
    // unchanged although the glyphs behind them are new.
    if (atlas != memo->atlas) memo->entries.clear(), memo->atlas = atlas;
  }
  const std::string_view text(begin, std::size_t(end - begin));
  // Keyed by where the text is (most labels are literals), checked against the text itself.
  std::uint32_t bits[2];
  // Copies the raw bits of the two floats so that both fit into one 64-bit word of the key.
  std::memcpy(&bits[0], &g.FontSize, 4);
  std::memcpy(&bits[1], &wrap, 4);
  const std::uint64_t key = mixed(mixed(mixed(std::uint64_t(reinterpret_cast<std::uintptr_t>(begin)) ^ text.size()) ^
                                        reinterpret_cast<std::uintptr_t>(g.Font)) ^
                                  ((std::uint64_t(bits[0]) << 32) | bits[1]));
  auto it = memo->entries.find(key);
  // The hash alone is not trusted: a reused buffer with new text, or two labels that share a key,
  // fails this comparison and is measured again. Such labels may replace each other's entry, but
  // neither is ever drawn with the other's size.
  if (it == memo->entries.end() || it->second.text != text || it->second.font != g.Font ||
      it->second.font_size != g.FontSize || it->second.wrap != wrap) {
    // The initialisers follow the order of Entry's members, so a reordered or added member must be
    // matched here. CalcTextSize works with the font that is current now.
    LabelSizes::Entry e{std::string(text), g.Font, g.FontSize, wrap, ImGui::CalcTextSize(begin, end, false, wrap), 0, {}, 0};
    break_lines(e, begin, end);
    // The iterator is taken anew, since inserting may rehash the map and invalidate the old one.
    it = memo->entries.insert_or_assign(key, std::move(e)).first;
  }
  it->second.last_frame = g.FrameCount;
  return it->second;
}

// A label in a font and colour; wraps at `wrap_width` points from the cursor when > 0. Laid out
// as the toolkit's own text item, with the size taken from the labels measured before.
void label(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap_width = 0.0f) {
  // Very long unwrapped text goes straight to the ui helper, so it is neither copied into the memo
  // nor compared there each frame.
  if (text.size() > 2000 && wrap_width <= 0) return ui::font_text(text, font, colour, wrap_width);
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  // ImGui wants the wrap position as an x in window coordinates, hence the cursor's x plus the
  // width.
  if (wrap_width > 0) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
  // SkipItems means ImGui wants no layout from this window. The check encloses the work and does
  // not return, so the pops at the end still match the pushes.
  if (ImGuiWindow* window = ImGui::GetCurrentWindow(); !window->SkipItems) {
    // An empty view may hold a null pointer; the literal gives the calls below a real address.
    const char* begin = text.empty() ? "" : text.data();
    const char* end = begin + text.size();
    // The base offset lowers the text to the baseline of taller items already on the same line.
    const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    // Read from the window and not from wrap_width, so a wrap position pushed by the caller still
    // applies when wrap_width is 0. A negative value means no wrapping.
    const float wrap_x = window->DC.TextWrapPos;
    const float wrap = wrap_x >= 0.0f ? ImGui::CalcWrapWidthForPos(window->DC.CursorPos, wrap_x) : 0.0f;
    const LabelSizes::Entry& laid = measured_label(begin, end, wrap);
    const ImVec2 size = laid.size;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    // Advances the layout even when the label is clipped; ItemAdd then decides whether anything is
    // drawn.
    ImGui::ItemSize(size, 0.0f);
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!ImGui::ItemAdd(bb, 0)) {
    } else if (laid.lines.empty() || g.LogEnabled) {
      // Also used while ImGui is logging, because this call feeds the text to the log and adding
      // it to the draw list directly would not.
      ImGui::RenderTextWrapped(bb.Min, begin, end, wrap);
    } else {
      // Line by line at the heights the wrapped drawing reaches them.
      const ImU32 colour_u32 = ImGui::GetColorU32(ImGuiCol_Text);
      // Cut to a whole pixel; as break_lines accepts only whole line heights, every later line
      // lands on a whole pixel too.
      float y = float(int(bb.Min.y));
      for (const auto& [from, to] : laid.lines) {
        window->DrawList->AddText(g.Font, g.FontSize, ImVec2(bb.Min.x, y), colour_u32, begin + from, begin + to);
        y += laid.line_height;
      }
    }
  }
  if (wrap_width > 0) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// The height depends on the current font, so the scope must stay open until it has been read.
float line_height(float size) {
  ui::FontScope f(ui::proportional_font(size));
  return ImGui::GetTextLineHeight();
}

// Text whose left edge is at x, centred vertically on cy.
void text_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba colour) {
  // Painter text is centred on its point, so half the width is added: text 40 wide with its left
  // edge at 10 is centred at 30.
  p.text({x + ui::text_width(text, font) * 0.5f, cy}, text, font, colour);
}

// Registers an interactive rectangle; Space or Enter on the focused control clicks it.
ControlResponse interact(std::uint32_t id, ui::Rect r, bool enabled, bool layout = true) {
  ControlResponse out;
  out.rect = r;
  const ImRect bb = im(r);
  if (layout) ImGui::ItemSize(bb);
  if (!enabled) {
    // A disabled control still registers its rectangle but is left out of tabbing and keyboard
    // navigation. It reports hover, while clicked and focused stay false.
    ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_Disabled | ImGuiItemFlags_NoTabStop | ImGuiItemFlags_NoNav);
    out.hovered = ImGui::IsMouseHoveringRect(bb.Min, bb.Max) && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    return out;
  }
  // A clipped control returns with only rect filled in, so it cannot be clicked while out of view.
  if (!ImGui::ItemAdd(bb, id)) return out;
  bool held = false;
  out.clicked = ImGui::ButtonBehavior(bb, id, &out.hovered, &held);
  out.focused = ImGui::IsItemFocused();
  // Only the control that shows the focus ring takes Enter or Space.
  if (ui::last_item_shows_focus_ring() && !out.clicked &&
      (ImGui::IsKeyPressed(ImGuiKey_Space, false) || ImGui::IsKeyPressed(ImGuiKey_Enter, false)))
    out.clicked = true;
  if (out.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return out;
}

// A non-interactive rectangle of the size at the cursor.
ui::Rect allocate(float w, float h) {
  // The position has to be read before the Dummy, which moves the cursor on.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  return rect_at(pos, w, h);
}

}  // namespace

// Scales colour and alpha together and returns a premultiplied colour: opaque (200, 100, 50) at 50
// percent becomes (100, 50, 25) with alpha 128. The channels are capped at 255 but alpha is not,
// so percent must lie between 0 and 100.
ui::Rgba at_percent(ui::Rgba c, float percent) {
  const float f = percent / 100.0f;
  const float a = float(c.a) / 255.0f;
  auto ch = [&](std::uint8_t v) { return std::uint8_t(std::lround(std::min(255.0f, float(v) * a * f))); };
  return ui::premultiplied(ch(c.r), ch(c.g), ch(c.b), std::uint8_t(std::lround(float(c.a) * f)));
}

ui::Rgba move_towards(ui::Rgba from, ui::Rgba to, float c) {
  auto ch = [&](std::uint8_t a, std::uint8_t b) {
    return std::uint8_t(std::clamp(std::lround(float(a) + c * (float(b) - float(a))), 0L, 255L));
  };
  return {ch(from.r, to.r), ch(from.g, to.g), ch(from.b, to.b), 255};
}

ui::Painter* settings_painter_override() { return t_painter_override; }

bool settings_paints_visible(ui::Rect r) {
  // With an override in place the window's clip rectangle is not consulted, and every rectangle
  // counts as visible.
  return t_painter_override || ImGui::IsRectVisible(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y));
}

// Keeps the painter it displaces, so overrides can nest. They must end in the reverse order of
// their creation, on the same thread, or a stale painter is put back.
SettingsPainterOverride::SettingsPainterOverride(ui::Painter* painter) : previous_(t_painter_override) {
  t_painter_override = painter;
}
SettingsPainterOverride::~SettingsPainterOverride() { t_painter_override = previous_; }

void settings_page_header(std::string_view title, std::optional<std::string_view> subtitle) {
  space(4);
  label(title, ui::bold_font(24), C::primary_text());
  if (subtitle) {
    space(6);
    label(*subtitle, ui::proportional_font(12), C::muted_text(),
          std::min(ImGui::GetContentRegionAvail().x, 600.0f));
  }
  space(14);
  // Tells the next section heading or card that it follows a header directly, so it uses its small
  // top gap.
  ui::temp_get_or_insert<bool>(kHeaderMarker, false) = true;
}

// Right after a page header the title needs no separation; otherwise a divider is drawn, with
// space above and below it.
void settings_section_heading(std::string_view title) {
  if (take_header_marker()) {
    space(4);
  } else {
    space(10);
    const ui::Rect strip = allocate(ImGui::GetContentRegionAvail().x, 1);
    const float y = strip.center().y;
    paint([&](ui::Painter& p) { p.line({strip.min.x, y}, {strip.max.x, y}, {1, C::divider()}); });
    space(14);
  }
  label(title, ui::bold_font(16), C::primary_text());
  space(2);
}

void settings_card(std::string_view caption) {
  space(take_header_marker() ? 4 : 18);
  // Converted before measuring, because upper-case letters differ in width and may differ in byte
  // length.
  const std::string upper = core::to_upper(caption);
  const ui::FontId font = ui::proportional_font(11);
  float width = 0;
  for (std::size_t i = 0; i < upper.size();) {
    // Steps by whole UTF-8 characters: at a two-byte letter, i + 1 falls inside it, is moved up to
    // i + 2, and n is 2. Cutting in between would measure and draw broken text.
    const std::size_t n = core::ceil_char_boundary(upper, i + 1) - i;
    // The extra 0.6 is letter spacing. The paint loop below repeats this sum exactly; if the two
    // differ, the caption no longer fits the width allocated for it.
    width += ui::text_width(std::string_view(upper).substr(i, n), font) + 0.6f;
    i += n;
  }
  const ui::Rect r = allocate(width, line_height(11));
  float x = r.min.x;
  paint([&](ui::Painter& p) {
    for (std::size_t i = 0; i < upper.size();) {
      const std::size_t n = core::ceil_char_boundary(upper, i + 1) - i;
      const std::string_view glyph = std::string_view(upper).substr(i, n);
      text_left(p, x, r.center().y, glyph, font, C::muted_text());
      x += ui::text_width(glyph, font) + 0.6f;
      i += n;
    }
  });
  space(8);
}

float settings_text_column_width(float available, float reserved) {
  // With 500 available and 36 reserved the text gets 446. With 200 and 150 the difference is 32
  // and the floor of 160 wins, so in narrow windows the text can reach under the control.
  return std::clamp(available - reserved - 18.0f, 160.0f, 720.0f);
}

namespace {

// The text column of a row: label and optional description; its bottom y.
float text_column(std::string_view label_text, std::string_view description, float width) {
  // The group makes label and description one item, so the rectangle read after EndGroup covers
  // both and its bottom is the column's.
  ImGui::BeginGroup();
  if (description.empty())
    space(std::max((kSettingsInteractHeight - line_height(12)) * 0.5f, 0.0f));
  label(label_text, ui::proportional_font(12), C::primary_text(), width);
  if (!description.empty()) {
    space(3);
    label(description, ui::proportional_font(12), C::muted_text(), width);
  }
  ImGui::EndGroup();
  return ImGui::GetItemRectMax().y;
}

}  // namespace

void settings_label_column(float width, std::string_view label_text, std::string_view description) {
  (void)text_column(label_text, description, width);
}

// Lays out the text, centres the trailing control on the height that results, then claims the
// whole row as one item. reserved is the width kept free for the control; it limits the text but
// does not size or clip the control.
void settings_control_row(std::string_view label_text, std::string_view description, float reserved,
                          const TrailingControl& trailing) {
  space(8);
  const float avail = ImGui::GetContentRegionAvail().x;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float w = settings_text_column_width(avail, reserved);
  const float bottom = text_column(label_text, description, w);
  // A single short label still gets the full interaction height; a description that wraps makes
  // the row taller.
  const float height = std::max(kSettingsInteractHeight, bottom - top.y);
  if (trailing) {
    ui::RightToLeftRow row(top.x + avail, top.y + height * 0.5f, ImGui::GetStyle().ItemSpacing.x);
    trailing(row);
  }
  // Back to the top left, so one Dummy claims the row and the cursor ends below it wherever the
  // trailing control left it.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(avail, height));
  space(8);
}

bool settings_toggle_row(std::string_view label_text, std::string_view description, bool& value, bool dimmed) {
  bool flipped = false;
  settings_control_row(label_text, description, 36, [&](ui::RightToLeftRow& row) {
    // Must match the size given to the pill button below, which draws at the cursor this call
    // sets.
    row.place({36, 20});
    ImGui::PushID("settings_toggle");
    // Hashed inside its own scope, so a button elsewhere with the same text gets another id. Two
    // toggle rows with the same label in one scope would still share one.
    const std::uint32_t id = id_of(label_text);
    ImGui::PopID();
    // dimmed changes only the look: a dimmed switch still takes clicks and flips the value.
    if (settings_pill_button(id, value, dimmed, 36, 20).clicked) {
      value = !value;
      flipped = true;
    }
  });
  return flipped;
}

void settings_badge_row(std::string_view label_text, std::string_view description, std::string_view badge) {
  settings_control_row(label_text, description, 150, [&](ui::RightToLeftRow& row) {
    // Repeats the size settings_badge computes for itself, text width plus 12 by 19, so that the
    // row can position it.
    row.place({ui::text_width(badge, ui::proportional_font(11)) + 12, 19});
    settings_badge(badge, false);
  });
}

void settings_info_row(const IconPainter* icon, std::string_view label_text, std::string_view description) {
  space(8);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  float text_x = top.x;
  // Both a null pointer and an empty painter mean no icon; the text then starts at the row's left
  // edge.
  if (icon && *icon) {
    const ui::Rect tile = rect_at(top, 26, 26);
    paint([&](ui::Painter& p) {
      p.rect(tile, 7, C::accent_tile(), {});
      (*icon)(p, tile.center(), C::accent());
    });
    text_x = tile.max.x + ImGui::GetStyle().ItemSpacing.x + 6;
  }
  ImGui::SetCursorScreenPos(ImVec2(text_x, top.y));
  // With 400 available and an item spacing of 8, the text starts 26 + 8 + 6 = 40 in and gets 360.
  const float width = std::min(avail - (text_x - top.x), 720.0f);
  ImGui::BeginGroup();
  label(label_text, ui::proportional_font(12), C::primary_text(), width);
  if (!description.empty()) {
    space(3);
    label(description, ui::proportional_font(12), C::muted_text(), width);
  }
  ImGui::EndGroup();
  // The tile is painted without being laid out, so its 26 has to be included here or a short text
  // would let the next row overlap it.
  const float height = std::max(icon && *icon ? 26.0f : 0.0f, ImGui::GetItemRectMax().y - top.y);
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(avail, height));
  space(8);
}

// Computes the look without drawing or input, for t from 0 (off) to 1 (on). The colours clamp t
// but the knob's position does not, so a value outside that range would push the knob past its
// end.
SwitchLook switch_look(ui::Rect r, float t, bool dimmed) {
  const float c = std::clamp(t, 0.0f, 1.0f);
  SwitchLook look;
  look.track = move_towards(C::switch_track_off(), C::success_green(), c);
  const ui::Rgba knob_on = ui::themed(ui::rgb(255, 255, 255), ui::rgb(5, 5, 5));
  look.knob = move_towards(ui::rgb(255, 255, 255), knob_on, c);
  if (dimmed) {
    // Dimming comes after the mixing, since move_towards returns opaque colours and would undo it.
    look.knob = at_percent(look.knob, 45);
    look.track = at_percent(look.track, 40);
  }
  const float h = r.height();
  // For a switch 36 by 20 at x = 0 the knob's centre runs from 10 to 26, half a height from either
  // end.
  look.knob_x = r.min.x + h * 0.5f + (r.width() - h) * t;
  return look;
}

// Draws the switch and reports the click but does not change the value; the caller flips it, so
// the slide starts with the next call that passes the new state.
ControlResponse settings_pill_button(std::uint32_t id, bool on, bool dimmed, float width, float height) {
  const ui::Rect r = rect_at(ImGui::GetCursorScreenPos(), width, height);
  const ControlResponse out = interact(id, r, true);
  const float t = ui::animate_bool(sub_id(id, "on"), on, 0.15f);
  const SwitchLook look = switch_look(r, t, dimmed);
  settings_paint_within(r, [&](ui::Painter& p) {
    p.rect(r, height * 0.5f, look.track, {});
    p.circle({look.knob_x, r.center().y}, height * 0.5f - 3, look.knob, {});
  });
  return out;
}

// Has no label to make an id from, so its identity depends on how many automatic ids this window
// has handed out before it in the frame.
bool small_pill_button(bool on) {
  return settings_pill_button(next_auto_id(), on, false, 34, 19).clicked;
}

void paint_bell_glyph(ui::Painter& p, ui::Rgba colour, ui::Vec2 c) {
  const ui::Stroke s{1.3f, colour};
  ui::Vec2 dome[13];
  for (int k = 0; k <= 12; ++k) {
    // Runs from pi to 2 pi in 12 steps. As y grows downwards, the negative sines put the arc
    // above: k = 6 gives the top at c.y - 6.
    const float a = float(M_PI) + float(k) * float(M_PI) / 12.0f;
    dome[k] = {c.x + 5.0f * std::cos(a), c.y - 1.0f + 5.0f * std::sin(a)};
  }
  p.polyline(dome, false, s);
  p.line({c.x - 5, c.y - 1}, {c.x - 6, c.y + 4}, s);
  p.line({c.x + 5, c.y - 1}, {c.x + 6, c.y + 4}, s);
  p.line({c.x - 6, c.y + 4}, {c.x + 6, c.y + 4}, s);
  p.line({c.x - 1.5f, c.y + 6.5f}, {c.x + 1.5f, c.y + 6.5f}, s);
}

ControlResponse focus_text_field(std::string_view id, std::string& text, std::string_view hint, bool magnifier,
                                 bool request_focus, float width) {
  const ui::Rect box = allocate(width, 30);
  ImGui::PushID(id.data(), id.data() + id.size());
  // Has to equal the id under which ui::text_field creates its input; if they differ, focused
  // stays false and the border never lights up.
  const ImGuiID edit_id = ImGui::GetID("##field");
  ImGui::PopID();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // Read before the field runs, because the box must be painted beneath the text; the border
  // therefore follows a focus change one frame later.
  const bool focused = g.ActiveId == edit_id;
  const float t = ui::animate_bool(sub_id(id_of(id), "focus"), focused, 0.15f);
  // A fully focused border stops 85 percent of the way to the accent, while its width grows from 1
  // to 1.5.
  const float c = std::clamp(0.85f * t, 0.0f, 1.0f);
  const float inset = magnifier ? 28.0f : 10.0f;
  paint([&](ui::Painter& p) {
    p.rect(box, 8, C::field_fill(), {1.0f + 0.5f * t, move_towards(C::field_border(), C::accent(), c)});
    if (magnifier)
      ui::paint_search_glyph(p, C::muted_text(), box.min.x + 15, box.center().y, 5.5f, 1.3f);
  });
  // The box has already been claimed, so the layout resumes from here once the field has been
  // placed inside it.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const float inner_w = std::max(1.0f, box.width() - inset - 10.0f);
  const float font_h = line_height(12.5f);
  ImGui::SetCursorScreenPos(ImVec2(box.min.x + inset, box.min.y + 5 + std::max(0.0f, (20.0f - font_h) * 0.5f)));
  // Makes ImGui's own frame transparent, so the painted box shows through. The five colours and
  // two style values pushed here are popped by count below.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_Text, C::primary_text().packed());
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, C::muted_text().packed());
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  // Has to come before the field is submitted, as it addresses the next one.
  if (request_focus) ui::focus_next_text_field();
  ControlResponse out;
  {
    ui::FontScope f(ui::proportional_font(12.5f));
    const ui::TextFieldResult r = ui::text_field(id, text, hint, false, inner_w);
    out.changed = r.changed;
    // These queries refer to the last submitted item, so nothing may be submitted between the
    // field and them.
    out.focused = ImGui::IsItemActive();
    out.lost_focus = ImGui::IsItemDeactivated();
    out.hovered = ImGui::IsItemHovered();
  }
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
  ImGui::SetCursorScreenPos(after);
  out.rect = box;
  return out;
}

// The id is separate from the text, so the caption can change without losing hover or click state.
ControlResponse hover_text_button(std::string_view id, std::string_view text, bool primary, bool enabled) {
  const ui::FontId font = ui::proportional_font(12.5f);
  const float w = ui::text_width(text, font) + 28;
  const ui::Rect r = rect_at(ImGui::GetCursorScreenPos(), w, 30);
  const std::uint32_t iid = id_of(id);
  ControlResponse out = interact(iid, r, enabled);
  if (!enabled) out.clicked = false;
  const float t = ui::animate_bool(sub_id(iid, "hover"), enabled && out.hovered, 0.12f);
  ui::Rgba fill, outline, ink;
  if (!primary) {
    // With t at 0 the fill is fully transparent, so only the outline shows at rest.
    fill = at_percent(C::control_hover(), t * 100.0f);
    outline = C::control_border();
    ink = enabled ? C::primary_text() : C::muted_text();
  } else if (enabled) {
    fill = outline = at_percent(C::success_green(), 90.0f + 10.0f * t);
    ink = C::text_on_green();
  } else {
    fill = outline = C::chip_fill();
    ink = C::muted_text();
  }
  paint([&](ui::Painter& p) {
    p.rect(r, 6, fill, {1, outline});
    p.text(r.center(), text, font, ink);
  });
  return out;
}

ControlResponse popup_check_item(bool checked, std::string_view label_text) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ui::Rect r = rect_at(pos, ImGui::GetContentRegionAvail().x, 20);
  const ControlResponse out = interact(id_of(label_text), r, true);
  const ui::Rgba ink = ui::themed(ui::rgb(31, 35, 41), ui::rgb(231, 231, 231));
  const float x = r.min.x, y = r.center().y;
  paint([&](ui::Painter& p) {
    // The wash reaches 6 beyond the row on both sides, but it is only paint: the area that takes
    // clicks is still r.
    if (out.hovered) p.rect({{r.min.x - 6, r.min.y}, {r.max.x + 6, r.max.y}}, 3, C::hover_wash(), {});
    if (checked) {
      const ui::Stroke s{1.3f, ink};
      p.line({x + 2, y + 0.2f}, {x + 5.7f, y + 4}, s);
      p.line({x + 5.7f, y + 4}, {x + 13.3f, y - 4}, s);
    }
    // The offset is the same with or without a tick, so labels in a list line up and do not move
    // when toggled.
    text_left(p, x + 24.7f, y, label_text, ui::proportional_font(12), ink);
  });
  return out;
}

bool popup_check_toggle(bool& value, std::string_view label_text) {
  if (!popup_check_item(value, label_text).clicked) return false;
  value = !value;
  return true;
}

namespace {
ui::Rgba popup_grey() { return ui::themed(ui::rgb(107, 112, 121), ui::rgb(160, 160, 160)); }
}  // namespace

void popup_section_title(std::string_view text) {
  const ui::Rect r = allocate(ImGui::GetContentRegionAvail().x, 27.3f);
  paint([&](ui::Painter& p) { text_left(p, r.min.x, r.min.y + 16.3f, text, ui::proportional_font(12), popup_grey()); });
}

void popup_note_label(std::string_view text) {
  label(text, ui::proportional_font(10.5f), popup_grey(), ImGui::GetContentRegionAvail().x);
}

void popup_separator(float gap) {
  space(gap);
  const ui::Rect r = allocate(ImGui::GetContentRegionAvail().x, 1);
  const float y = r.center().y;
  paint([&](ui::Painter& p) {
    // Drawn 16 past the allocated width on both sides, so it crosses the popup's padding as far as
    // the clip rectangle allows.
    p.line({r.min.x - 16, y}, {r.max.x + 16, y}, {1, ui::themed(ui::rgb(228, 229, 232), ui::rgb(40, 40, 40))});
  });
}

std::optional<std::size_t> settings_choice(std::string_view id, std::span<const std::string_view> options,
                                           std::size_t current) {
  // Also protects the size() - 1 below, which would wrap round to a huge index for an empty list.
  if (options.empty()) return std::nullopt;
  const ui::FontId font = ui::proportional_font(12.5f);
  float widths_sum = 0;
  for (std::string_view o : options) widths_sum += ui::text_width(o, font) + 26;
  const ui::Rect frame = allocate(widths_sum + 4, 30);
  const std::uint32_t iid = id_of(id);
  // An index past the end highlights the last option: 5 with three options becomes 2.
  const std::size_t s = std::min(current, options.size() - 1);
  float x = frame.min.x + 2, sel_x = x, sel_w = 0;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const float w = ui::text_width(options[i], font) + 26;
    // Finds the selected segment's place before anything is painted, because the sliding highlight
    // has to lie under the option texts.
    if (i == s) sel_x = x, sel_w = w;
    x += w;
  }
  const float left = ui::animate_to(sub_id(iid, "sx"), sel_x, 0.15f);
  const float width = ui::animate_to(sub_id(iid, "sw"), sel_w, 0.15f);
  paint([&](ui::Painter& p) {
    p.rect(frame, 9, C::field_fill(), {1, C::field_border()});
    p.rect({{left, frame.min.y + 2}, {left + width, frame.max.y - 2}}, 7, C::accent_wash(), {1, C::accent_line()});
  });
  std::optional<std::size_t> picked;
  x = frame.min.x + 2;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const float w = ui::text_width(options[i], font) + 26;
    const ui::Rect seg{{x, frame.min.y}, {x + w, frame.max.y}};
    // The strip was claimed as a whole above, so the segments add no layout. Hashing the index
    // with the group's id as seed keeps equal texts apart.
    const ControlResponse r = interact(ImHashData(&i, sizeof i, iid), seg, true, false);
    const ui::Rgba ink = i == s ? C::accent() : r.hovered ? C::primary_text() : C::muted_text();
    paint([&](ui::Painter& p) { p.text({seg.center().x, frame.center().y}, options[i], font, ink); });
    // Clicking the current option reports nothing, so a returned index always differs from the
    // highlighted one.
    if (r.clicked && i != s) picked = i;
    x += w;
  }
  return picked;
}

std::optional<std::size_t> settings_radio_group(std::string_view id, std::span<const std::string_view> options,
                                                std::size_t current) {
  const ui::FontId font = ui::proportional_font(12.5f);
  const std::uint32_t iid = id_of(id);
  std::optional<std::size_t> picked;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  float x = start.x;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const float w = ui::text_width(options[i], font) + 24;
    const ui::Rect r{{x, start.y}, {x + w, start.y + 22}};
    const ControlResponse resp = interact(ImHashData(&i, sizeof i, iid), r, true, false);
    const ui::Vec2 c{r.min.x + 8, r.center().y};
    paint([&](ui::Painter& p) {
      // current is not clamped here, so an index past the end simply leaves every circle empty.
      if (i == current) {
        p.circle(c, 7, ui::kNoFill, {1.5f, ui::rgb(2, 38, 251)});
        p.circle(c, 3.5f, ui::rgb(2, 38, 251), {});
      } else {
        p.circle(c, 7, ui::kNoFill, {1.2f, resp.hovered ? C::primary_text() : C::muted_text()});
      }
      text_left(p, r.min.x + 24, r.center().y, options[i], font, C::primary_text());
    });
    if (resp.clicked && i != current) picked = i;
    x = r.max.x + 18;
  }
  ImGui::SetCursorScreenPos(start);
  // The loop leaves a gap of 18 after the last option, which is taken off again: segments of 84
  // and 64 claim 84 + 18 + 64 = 166. With no options the result would be -18, hence the floor of
  // 0.
  ImGui::Dummy(ImVec2(std::max(0.0f, x - 18 - start.x), 22));
  return picked;
}

void settings_badge(std::string_view text, bool accent) {
  const ui::FontId font = ui::proportional_font(11);
  // settings_badge_row and update_channel_line repeat the height of 19, and the former the extra
  // 12 as well, so a change here must be made there too.
  const ui::Rect r = allocate(ui::text_width(text, font) + 12, 19);
  paint([&](ui::Painter& p) {
    p.rect(r, 4, accent ? C::accent_wash() : C::chip_fill(), {1, accent ? C::accent_line() : C::chip_border()});
    p.text(r.center(), text, font, accent ? C::accent() : C::muted_text());
  });
}

ControlResponse settings_button(std::string_view text, bool enabled, float min_width, float min_height) {
  const ui::FontId font = ui::medium_font(12.5f);
  const float w = std::max(min_width, ui::text_width(text, font) + 24);
  // The tallest of three wins: the caller's minimum, the usual interaction height, and the text
  // line with 6 above and below.
  const float h = std::max({min_height, kSettingsInteractHeight, line_height(12.5f) + 12});
  const ui::Rect r = rect_at(ImGui::GetCursorScreenPos(), w, h);
  // The caption is the id, so two buttons with the same text need different id scopes, and
  // changing the text starts a new control.
  ControlResponse out = interact(id_of(text), r, enabled);
  paint([&](ui::Painter& p) {
    p.rect(r, 6, enabled ? C::success_green() : C::chip_fill(), {});
    p.text(r.center(), text, font, enabled ? C::text_on_green() : C::muted_text());
  });
  return out;
}

bool settings_link(std::string_view text, ui::Rgba colour) {
  const std::uint32_t id = next_auto_id();
  const std::uint32_t hover_key = sub_id(id, "hover");
  bool* was = ui::temp_get<bool>(hover_key);
  // The colour uses last frame's hover; a link never seen before counts as not hovered.
  const bool hovered_before = was && *was;
  const ui::FontId font = ui::proportional_font(12);
  const ui::Rect r = rect_at(ImGui::GetCursorScreenPos(), ui::text_width(text, font), line_height(12));
  const ControlResponse resp = interact(id, r, true);
  paint([&](ui::Painter& p) { p.text(r.center(), text, font, hovered_before ? C::primary_text() : colour); });
  // Only a change is stored and asks for an immediate repaint, which brings the colour up to date;
  // a steady hover causes no further frames.
  if (resp.hovered != hovered_before) {
    ui::temp_set<bool>(hover_key, resp.hovered);
    ui::request_repaint_after(std::chrono::milliseconds(0));
  }
  return resp.clicked;
}

// width is that of the text alone: the box is 20 wider, 10 on each side, and out.rect reports the
// full box.
ControlResponse settings_text_box(std::string_view id, std::string& text, float width) {
  const float h = line_height(13) + 12;
  const ui::Rect r = rect_at(ImGui::GetCursorScreenPos(), width + 20, h);
  paint([&](ui::Painter& p) { p.rect(r, 8, C::field_fill(), {1, C::field_border()}); });
  ImGui::SetCursorScreenPos(ImVec2(r.min.x + 10, r.min.y + 6));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_Text, C::primary_text().packed());
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ControlResponse out;
  {
    ui::FontScope f(ui::proportional_font(13));
    const ui::TextFieldResult res = ui::text_field(id, text, {}, false, width);
    out.changed = res.changed;
    // Must be read before the Dummy below, which would become the last item and answer in the
    // field's place.
    out.focused = ImGui::IsItemActive();
    out.lost_focus = ImGui::IsItemDeactivated();
  }
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(4);
  // Returns to the box's corner to claim its full size, since the field itself took only the inner
  // part.
  ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
  ImGui::Dummy(ImVec2(r.width(), r.height()));
  out.rect = r;
  return out;
}

KeySaveMessage key_save_message(std::string_view provider, std::uint8_t outcome) {
  // Only 2 and 3 count as saved. Every other code, 0 included, gives the failure text with false,
  // so an unknown outcome is never shown as success.
  switch (outcome) {
    case 2: return {std::string(provider) + " key saved to your OS keychain.", true};
    case 3: return {std::string(provider) + " key saved to a local 0600 file \u2014 your OS keychain refused it.", true};
    default:
      return {"\u26a0 " + std::string(provider) +
                  " key was NOT saved \u2014 neither the OS keychain nor the local key file would accept it. Check "
                  "that ~/.drav is writable, then try again.",
              false};
  }
}

void settings_wrapped_text(std::string_view text, ui::Rgba colour, float size) {
  ui::FontScope f(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  // Position 0 wraps at the right edge of the window's content area.
  ImGui::PushTextWrapPos(0);
  // Takes both ends of the view, so no terminator is needed, and a percent sign in the text is
  // printed as it stands.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void settings_label(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap_width) {
  label(text, font, colour, wrap_width);
}

void settings_gap(float height) { ImGui::Dummy(ImVec2(0, height)); }

}  // namespace drav::app
