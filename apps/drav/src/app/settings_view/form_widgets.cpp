/*
 * Draws the account pages' form controls on Dear ImGui. A typical control reads the cursor's
 * screen position, paints its own box through settings_paint and reserves the area with a Dummy or
 * ItemSize so that layout moves on. Cards work the other way round: account_card_begin sends the
 * content to the upper channel of a split draw list, and account_card_end paints the frame beneath
 * it once the height is known. The two share a per-thread stack, so each begin needs its end, in
 * reverse order and in the same window.
 */
#include "app/settings_view/form_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "app/chrome/panel_parts.h"
#include "drav/ui/painter.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::app {

namespace account_colour {
using ui::rgb;
using ui::themed;
// The pairs must keep one order throughout: here 17181B goes with the FFFFFF card fill and E6E6E6
// with 111111, so swapping one pair alone would put dark text on a dark card.
ui::Rgba strong() { return themed(rgb(0x17, 0x18, 0x1B), rgb(0xE6, 0xE6, 0xE6)); }
ui::Rgba weak() { return themed(rgb(0x5F, 0x61, 0x67), rgb(0x9B, 0x9B, 0x9B)); }
ui::Rgba accent() { return themed(rgb(0x02, 0x26, 0xFB), rgb(0x81, 0x93, 0xFF)); }
ui::Rgba error() { return themed(rgb(0xA8, 0x39, 0x3C), rgb(0xD0, 0x6A, 0x6A)); }
ui::Rgba form_error() { return themed(rgb(0xAD, 0x21, 0x66), rgb(0xF4, 0x72, 0xB6)); }
ui::Rgba card_fill() { return themed(rgb(0xFF, 0xFF, 0xFF), rgb(0x11, 0x11, 0x11)); }
ui::Rgba card_border() { return themed(rgb(0xD8, 0xD9, 0xDC), rgb(0x1E, 0x1E, 0x1E)); }
ui::Rgba value_fill() { return themed(rgb(0xF7, 0xF8, 0xFA), rgb(0x12, 0x12, 0x12)); }
ui::Rgba value_border() { return themed(rgb(0xD5, 0xD6, 0xDA), rgb(0x2A, 0x2A, 0x2A)); }
}  // namespace account_colour

namespace {

namespace A = account_colour;

// Cards nest framed rows, which split the draw list themselves: each card keeps a splitter of
// its own, kept from frame to frame so a card allocates nothing once warm.
struct CardFrame {
  ImDrawListSplitter splitter;
  // Screen position of the card's outer corner, before the margin; the end call measures the frame
  // from it.
  ImVec2 top;
};
constexpr int kCardDepth = 4;
thread_local std::array<CardFrame, kCardDepth> t_cards;
// Number of cards open now. It may pass kCardDepth, since deeper cards are still counted though
// they have no slot in t_cards.
thread_local int t_card_depth = 0;

// Chains the hashes, each seeding the next, from an ID that depends on ImGui's current ID stack.
// Empty parts are skipped, so a two-part ID differs from the same one with "on" added.
std::uint32_t id_from(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  ImGuiID id = ImHashStr(a.data(), a.size(), ImGui::GetID("account_form"));
  if (!b.empty()) id = ImHashStr(b.data(), b.size(), id);
  if (!c.empty()) id = ImHashStr(c.data(), c.size(), id);
  return id;
}

// The line height belongs to the current font, so the font is pushed just for the measurement.
float font_line(float size) {
  ui::FontScope f(ui::proportional_font(size));
  return ImGui::GetTextLineHeight();
}

// A framed single-line box; the text box sits inside with 4 points across.
ControlResponse boxed_text(std::string_view id, std::string& text, std::string_view hint, float width, int flags) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const ui::Rect box{{top.x, top.y}, {top.x + width, top.y + 32}};
  ImGui::PushID(id.data(), id.data() + id.size());
  // Must match the ID the input gets inside ui::text_field, or the border never turns to the
  // accent colour. It is worked out beforehand because the box has to be painted under the text.
  const ImGuiID edit_id = ImGui::GetID("##field");
  ImGui::PopID();
  const bool focused = ImGui::GetActiveID() == edit_id;
  settings_paint([&](ui::Painter& p) { p.rect(box, 6, A::value_fill(), {1, focused ? A::accent() : A::value_border()}); });
  const float h = font_line(11.5f);
  // Centres the line in the 32 points but keeps at least 2 above it: a 12-point line starts 10
  // down, a 30-point one 2 down instead of 1. The 10 points on the left are matched on the right
  // by the `width - 20` below.
  ImGui::SetCursorScreenPos(ImVec2(box.min.x + 4 + 6, box.min.y + std::max(2.0f, (32 - h) * 0.5f)));
  // The input's own frame is made transparent so that the box painted above shows through.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_Text, A::strong().packed());
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, A::weak().packed());
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ControlResponse out;
  {
    ui::FontScope f(ui::proportional_font(11.5f));
    const ui::TextFieldResult r = ui::text_field(id, text, hint, false, std::max(1.0f, width - 20), 0, flags);
    out.changed = r.changed;
    // These queries describe the last submitted item, so they have to come before the Dummy below,
    // which becomes the last item itself.
    out.focused = ImGui::IsItemActive();
    out.lost_focus = ImGui::IsItemDeactivated();
    out.hovered = ImGui::IsItemHovered();
  }
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
  // Goes back to the corner and reserves the full box, so the layout does not depend on the height
  // of the inner input.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(width, 32));
  out.rect = box;
  return out;
}

// Rounds to the nearest step: from 247 to 2 at t = 0.5 gives 124.5, stored as 125. `t` must lie
// within 0 to 1 or the result may not fit the byte.
std::uint8_t blend(std::uint8_t a, std::uint8_t b, float t) { return std::uint8_t(std::lround(a + (float(b) - a) * t)); }
ui::Rgba blend(ui::Rgba a, ui::Rgba b, float t) {
  return {blend(a.r, b.r, t), blend(a.g, b.g, t), blend(a.b, b.b, t), blend(a.a, b.a, t)};
}

}  // namespace

void account_card_begin(float width, float margin) {
  (void)width;
  // A fifth nested card gets no margin, group or frame, yet is counted so that its end call can be
  // told apart.
  if (t_card_depth >= kCardDepth) {
    ++t_card_depth;
    return;
  }
  CardFrame& c = t_cards[t_card_depth++];
  ImDrawList* list = ImGui::GetWindowDrawList();
  c.splitter.Split(list, 2);
  c.splitter.SetCurrentChannel(list, 1);
  c.top = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(c.top.x + margin, c.top.y + margin));
  // The group gathers the content's extent, which the end call reads as the last item's rectangle.
  ImGui::BeginGroup();
}

// `margin` must be the value given to account_card_begin, as the bottom edge is the content's
// lowest point plus this margin.
void account_card_end(float width, float margin) {
  // With five cards open the count is 5, so the first end only lowers it to 4; the next one finds
  // 4, goes on and closes slot 3.
  if (t_card_depth-- > kCardDepth) return;
  CardFrame& c = t_cards[t_card_depth];
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + margin;
  ImDrawList* list = ImGui::GetWindowDrawList();
  c.splitter.SetCurrentChannel(list, 0);
  const ui::Rect frame{{c.top.x, c.top.y}, {c.top.x + width, bottom}};
  if (ui::Painter* o = settings_painter_override()) {
    o->rect(frame, 8, A::card_fill(), {1, A::card_border()});
  } else {
    ui::DrawListPainter p(list);
    p.rect(frame, 8, A::card_fill(), {1, A::card_border()});
  }
  // Merging puts channel 0 before channel 1, which leaves the fill under the content.
  c.splitter.Merge(list);
  ImGui::SetCursorScreenPos(c.top);
  ImGui::Dummy(ImVec2(width, bottom - c.top.y));
  ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));
}

// Counts the item spacing ImGui adds as part of the gap: with a spacing of 4, a gap of 8 is a
// Dummy of 4, and a gap of 2 is a Dummy of zero height.
void account_gap_v(float h) { ImGui::Dummy(ImVec2(0, std::max(0.0f, h - ImGui::GetStyle().ItemSpacing.y))); }

void account_text(std::string_view text, float size, ui::Rgba colour, bool bold, float wrap) {
  ui::font_text(text, bold ? ui::bold_font(size) : ui::proportional_font(size), colour, wrap);
}

void field_caption(std::string_view text) {
  account_text(text, 11.5f, A::weak());
  account_gap_v(3);
}

ControlResponse form_text_edit(std::string_view id, std::string& text, std::string_view hint, float width) {
  return boxed_text(id, text, hint, width, 0);
}

// Masking affects the display, not `text`, which holds the real characters. The flag also marks
// the edit state that wipe_masked_edit_state looks for.
ControlResponse password_text_field(std::string_view id, std::string& text, std::string_view hint, bool masked,
                                    float width) {
  return boxed_text(id, text, hint, width, masked ? ImGuiInputTextFlags_Password : 0);
}

// The caption doubles as the field's ID, so two fields with the same caption need different ID
// scopes around them.
ControlResponse labeled_text_field(std::string_view caption, std::string& text, bool multiline) {
  account_gap_v(8);
  account_text(caption, 11, A::weak());
  account_gap_v(2);
  // Leaves 8 points on the right: 400 available gives 392, while anything below 168 stays at 160.
  const float width = std::max(160.0f, ImGui::GetContentRegionAvail().x - 8);
  if (!multiline) return form_text_edit(caption, text, {}, width);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, A::value_fill().packed());
  ImGui::PushStyleColor(ImGuiCol_Text, A::strong().packed());
  ControlResponse out;
  {
    ui::FontScope f(ui::proportional_font(11.5f));
    const float h = 2 * ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y;
    const ui::TextFieldResult r = ui::text_field(caption, text, {}, true, width, h);
    out.changed = r.changed;
    out.focused = ImGui::IsItemActive();
  }
  ImGui::PopStyleColor(2);
  return out;
}

bool settings_checkbox(std::string_view label, bool& value) {
  const ui::FontId font = ui::proportional_font(11.5f);
  // 16 points for the box and 8 between it and the label.
  const float w = ui::text_width(label, font) + 24;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const ImRect bb(top, ImVec2(top.x + w, top.y + 20));
  const ImGuiID id = id_from("settings_check", label);
  ImGui::ItemSize(bb);
  bool hovered = false, held = false, clicked = false;
  // ItemAdd fails for a clipped row, which then takes no click; its space has already been
  // reserved by ItemSize.
  if (ImGui::ItemAdd(bb, id)) clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
  const float t = std::clamp(ui::animate_bool(id_from("settings_check", label, "on"), value, 0.12f), 0.0f, 1.0f);
  if (ImGui::IsRectVisible(bb.Min, bb.Max)) {
    const float cy = (bb.Min.y + bb.Max.y) * 0.5f;
    const ui::Rect box{{bb.Min.x, cy - 8}, {bb.Min.x + 16, cy + 8}};
    const ui::Rgba ticked = ui::rgb(0x02, 0x26, 0xFB);
    settings_paint([&](ui::Painter& p) {
      p.rect(box, 4, blend(A::value_fill(), ticked, t), {1, blend(A::value_border(), ticked, t)});
      if (t > 0.05f) {
        const ui::Vec2 c = box.center();
        const ui::Rgba white{255, 255, 255, std::uint8_t(std::lround(255 * t))};
        p.line({c.x - 4, c.y}, {c.x - 1, c.y + 3}, {1.8f, white});
        p.line({c.x - 1, c.y + 3}, {c.x + 4.5f, c.y - 3}, {1.8f, white});
      }
      const float tw = ui::text_width(label, font);
      p.text({bb.Min.x + 24 + tw * 0.5f, cy}, label, font, hovered ? A::strong() : A::weak());
    });
  }
  // Flipped after painting, so the animation starts towards the new state on the next frame.
  if (clicked) value = !value;
  return clicked;
}

void coming_soon_pill(std::string_view label) {
  const ui::FontId font = ui::proportional_font(11.5f);
  std::string text(label);
  text += " \u00b7 coming soon";
  const float w = ui::text_width(text, font) + 20;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 28));
  const ui::Rgba ink = ui::themed(ui::Rgba{81, 82, 88, 217}, ui::Rgba{132, 132, 132, 217});
  settings_paint([&](ui::Painter& p) {
    const ui::Stroke dash{1, A::card_border()};
    const float x0 = top.x, y0 = top.y, x1 = top.x + w, y1 = top.y + 28;
    // Dashes of 4 points with gaps of 4, the last one cut at the edge: at a width of 146 it starts
    // at 144 and ends at 146. The half-point offsets keep the 1-point lines inside the pill.
    for (float x = x0; x < x1; x += 8) {
      const float e = std::min(x + 4, x1);
      p.line({x, y0 + 0.5f}, {e, y0 + 0.5f}, dash);
      p.line({x, y1 - 0.5f}, {e, y1 - 0.5f}, dash);
    }
    for (float y = y0; y < y1; y += 8) {
      const float e = std::min(y + 4, y1);
      p.line({x0 + 0.5f, y}, {x0 + 0.5f, e}, dash);
      p.line({x1 - 0.5f, y}, {x1 - 0.5f, e}, dash);
    }
    p.text({x0 + 10 + ui::text_width(text, font) * 0.5f, y0 + 14}, text, font, ink);
  });
}

void profile_avatar(std::string_view name, float size) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  // Initials are set smaller for a name longer than one byte: at size 40 that is 16 points rather
  // than 18.4.
  const float glyph = (name.size() > 1 ? 0.40f : 0.46f) * size;
  draw_account_avatar(glyph, {{top.x, top.y}, {top.x + size, top.y + size}}, name, ui::rgb(0x02, 0x26, 0xFB));
}

// ImGui keeps the edit buffers of the last text input even after it loses focus, so a masked text
// would otherwise linger there. The caller's own string is not touched.
void wipe_masked_edit_state() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiInputTextState& s = g.InputTextState;
  if (!(s.Flags & ImGuiInputTextFlags_Password)) return;
  if (!s.TextW.empty()) std::memset(static_cast<void*>(s.TextW.Data), 0, std::size_t(s.TextW.Size) * sizeof(ImWchar));
  if (!s.TextA.empty()) std::memset(s.TextA.Data, 0, std::size_t(s.TextA.Size));
  if (!s.InitialTextA.empty()) std::memset(s.InitialTextA.Data, 0, std::size_t(s.InitialTextA.Size));
  // The undo history holds characters that were typed over or deleted, so clearing the text
  // buffers alone would leave them behind.
  std::memset(static_cast<void*>(&s.Stb.undostate), 0, sizeof(s.Stb.undostate));
  s.CurLenA = s.CurLenW = 0;
  // Ends the edit if that box is still active, so it does not carry on with the emptied buffers.
  if (g.ActiveId == s.ID) ImGui::ClearActiveID();
}

}  // namespace drav::app
