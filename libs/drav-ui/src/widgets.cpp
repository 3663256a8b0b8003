/*
 * Small widgets and text helpers on top of Dear ImGui, for use inside a frame. The painted widgets
 * reserve their layout space first and draw afterwards, through the caller's painter or else the
 * window's own, so a hidden window lays out the same as a visible one. Text measurement reuses
 * widths kept by the current paint replay, if one is running. The text field joins three concerns
 * around one ImGui input: keyboard focus handover, recolouring the caret in vertices already
 * emitted, and scheduling the repaint for its next blink.
 */
#include "drav/ui/widgets.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/ui/focus_handover.h"
#include "drav/ui/font_atlas.h"
#include "paint_replay_calls.h"
#include "drav/ui/repaint.h"

namespace drav::ui {
namespace {

constexpr float kKeycapTextSize = 11.0f;

Rgba keycap_text() { return themed(rgb(36, 38, 43), rgb(255, 255, 255)); }

// Reserves a non-interactive area at the cursor and returns it.
Rect reserve(float w, float h) {
  // Read before Dummy, which moves the cursor on.
  ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  return Rect{{pos.x, pos.y}, {pos.x + w, pos.y + h}};
}

bool painting_hidden() {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  return w->SkipItems || ImGui::GetStyle().Alpha <= 0.0f;
}

// ImGui calls this when the edited text needs a different length. Resizing the string may move its
// storage, so Buf must be pointed at the new data or ImGui would go on writing to the old block.
int resize_callback(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(data->UserData);
    s->resize(std::size_t(data->BufTextLen));
    data->Buf = s->data();
  }
  return 0;
}

// The toolkit draws the caret last, in the text colour; recolour those vertices in place.
void recolour_caret(ImDrawList* list, int first_vtx, ImU32 text_col, ImU32 accent) {
  if (!list) return;
  const int n = list->VtxBuffer.Size;
  // A thin line takes four or six vertices, depending on how ImGui anti-aliases it.
  for (int count : {4, 6}) {
    // Never reaches back past first_vtx, into vertices that were there before the field was drawn.
    if (n - count < first_vtx) continue;
    ImDrawVert* v = list->VtxBuffer.Data + (n - count);
    float min_x = FLT_MAX, max_x = -FLT_MAX;
    bool same = true;
    for (int i = 0; i < count; ++i) {
      min_x = std::min(min_x, v[i].pos.x);
      max_x = std::max(max_x, v[i].pos.x);
      // Alpha is left out of the comparison because the anti-aliased fringe has the line's colour
      // at zero alpha; the recolouring below keeps each vertex's alpha for the same reason.
      if ((v[i].col & 0x00FFFFFFu) != (text_col & 0x00FFFFFFu)) same = false;
    }
    if (!same || max_x - min_x > 4.5f) continue;
    for (int i = 0; i < count; ++i) {
      v[i].col = (accent & 0x00FFFFFFu) | (v[i].col & 0xFF000000u);
    }
    return;
  }
}

}  // namespace

FontId bold_font(float size) { return FontId{size, FontFamily::Bold}; }
FontId medium_font(float size) { return FontId{size, FontFamily::Medium}; }

// Falls back to the regular monospace face when this context has no bold one.
FontId mono_bold_font(ImGuiContext* ctx, float size) {
  return has_font_family(ctx, FontFamily::MonoBold) ? FontId{size, FontFamily::MonoBold}
                                                    : monospace_font(size);
}

FontScope::FontScope(FontId id) {
  font_ = font_for(id);
  if (!font_) return;
  // The scale lives on the font object, which other text shares, so the destructor puts it back.
  // It must be set before PushFont, which works out the current size from it: size 11 from a face
  // baked at 22, with a global scale of 1, gives 0.5.
  saved_scale_ = font_->Scale;
  // A size drawn from a larger baked face: scale it for the scope.
  font_->Scale = id.size * ImGui::GetIO().FontGlobalScale > 0 && font_->FontSize > 0
                     ? id.size / (font_->FontSize * ImGui::GetIO().FontGlobalScale)
                     : 1.0f;
  // PushFont also pushes the atlas texture onto this window's draw list, so the destructor has to
  // know whether the same window is still current.
  window_ = GImGui->CurrentWindow;
  ImGui::PushFont(font_);
}

FontScope::~FontScope() {
  if (!font_) return;
  ImGuiContext& g = *GImGui;
  if (g.CurrentWindow == window_) {
    ImGui::PopFont();
  } else {
    // Its window has ended: the texture went with that window's draw list, and popping one from
    // the window now current would leave that window's later text without its atlas.
    g.FontStack.pop_back();
    ImGui::SetCurrentFont(g.FontStack.empty() ? ImGui::GetDefaultFont() : g.FontStack.back());
  }
  font_->Scale = saved_scale_;
}

// Measures at font.size directly, without a FontScope and without wrapping; text with line breaks
// gives its widest line. A missing font or empty text measures 0.
float text_width(std::string_view text, FontId font) {
  ImFont* f = font_for(font);
  if (!f || text.empty()) return 0.0f;
  PaintReplay::Impl* run = replay::current();
  if (run)
    if (const std::optional<float> kept = replay::kept_width(*run, f, font.size, text)) return *kept;
  want_missing_glyphs(f, text);
  const float w = f->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
  if (run) replay::keep_width(*run, f, font.size, text, w);
  return w;
}

// The added 7 must match the chip's width in keycap_chip, so that callers can plan room before
// drawing it.
float keycap_chip_width(std::string_view key_text) { return text_width(key_text, proportional_font(kKeycapTextSize)) + 7.0f; }

Rect keycap_chip(std::string_view key_text, Painter* painter) {
  const float w = text_width(key_text, proportional_font(kKeycapTextSize));
  Rect chip = reserve(w + 7.0f, 13.0f);
  if (painting_hidden()) return chip;
  DrawListPainter fallback = window_painter();
  Painter& p = painter ? *painter : fallback;
  p.rect(chip, 3.0f, control_fill_color(), Stroke{1.0f, control_border_color()});
  if (!key_text.empty()) {
    // This x is the chip's middle: for text 20 wide the chip is 27 wide, and 3.5 + 10 = 13.5.
    p.text(Vec2{chip.min.x + 3.5f + w / 2.0f, chip.center().y}, key_text,
           proportional_font(kKeycapTextSize), keycap_text());
  }
  return chip;
}

void font_text(std::string_view text, FontId font, Rgba colour, float wrap_width) {
  FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  // ImGui takes the wrap position as a window-local x, not a width: with the cursor at 20, a width
  // of 200 wraps at 220. The pop below must keep the same condition, or the stack goes out of
  // balance.
  if (wrap_width > 0) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap_width > 0) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Valid only straight after the item in question, as the next item submitted replaces it.
Rect last_item_rect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return Rect{{a.x, a.y}, {b.x, b.y}};
}

Rect fill_available_rect(Rgba color, Painter* painter) {
  const float w = std::max(0.0f, ImGui::GetContentRegionAvail().x);
  Rect row = reserve(w, 1.0f);
  // A transparent colour still uses up the row, so the layout does not depend on the colour.
  if (painting_hidden() || color.a == 0 || w <= 0.0f) return row;
  DrawListPainter fallback = window_painter();
  Painter& p = painter ? *painter : fallback;
  p.rect(row, 0.0f, color, Stroke{});
  return row;
}

// The returned row is the one-unit line area alone, without the spacers above and below it.
Rect paint_divider_line(Painter* painter) {
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  const float w = std::max(0.0f, ImGui::GetContentRegionAvail().x);
  Rect row = reserve(w, 1.0f);
  if (!painting_hidden()) {
    DrawListPainter fallback = window_painter();
    Painter& p = painter ? *painter : fallback;
    const float y = row.center().y;
    const float x0 = row.min.x + 12.0f;
    // In a row narrower than 24 the insets would cross, so the line shrinks to zero length instead
    // of running backwards: a width of 20 gives 12 to 12, not 12 to 8.
    const float x1 = std::max(x0, row.max.x - 12.0f);
    p.line(Vec2{x0, y}, Vec2{x1, y}, Stroke{1.0f, divider_color()});
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  return row;
}

TextFieldResult text_field(std::string_view id, std::string& text, std::string_view hint,
                           bool multiline, float width, float height, int extra_flags) {
  TextFieldResult out;
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList* list = window->DrawList;
  const int first_vtx = list->VtxBuffer.Size;
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize | extra_flags;
  // Kept between calls: a frame with a long hint allocates nothing once it has been seen.
  thread_local std::string hint_z;
  // ImGui reads the hint up to a null terminator, which a string_view need not have.
  hint_z.assign(hint);
  // Same label and ID scope as the input below, so this is the field's own id, known before it is
  // drawn.
  const ImGuiID field_id = ImGui::GetID("##field");
  if (field_asks_for_keyboard(field_id)) focus_field(field_id);
  if (multiline) {
    out.changed = ImGui::InputTextMultiline("##field", text.data(), text.capacity() + 1,
                                            ImVec2(width, height), flags, resize_callback, &text);
  } else {
    if (width > 0) ImGui::SetNextItemWidth(width);
    // With this flag the return value means Enter was pressed, so edits have to be read from the
    // item afterwards. A submit also counts as a change, even if nothing was typed.
    flags |= ImGuiInputTextFlags_EnterReturnsTrue;
    out.submitted = ImGui::InputTextWithHint("##field", hint_z.c_str(), text.data(),
                                             text.capacity() + 1, flags, resize_callback, &text);
    out.changed = out.submitted || ImGui::IsItemEdited();
  }
  out.active = ImGui::IsItemActive();
  field_drawn(field_id, out.active);
  if (out.active) {
    ImDrawList* caret_list = list;
    int from = first_vtx;
    // The multiline input draws inside a child window with its own draw list, so the vertex mark
    // taken from the parent's list does not apply there.
    if (multiline && !window->DC.ChildWindows.empty()) {
      caret_list = window->DC.ChildWindows.back()->DrawList;
      from = 0;
    }
    const ImU32 text_col = ImGui::GetColorU32(ImGuiCol_Text);
    recolour_caret(caret_list, from, text_col, accent_color().packed());
    // Wake the idle window when the caret next blinks (on 0.8 s, off 0.4 s).
    if (const ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetItemID())) {
      // CursorAnim is negative for a moment after a keystroke, holding the caret on: -0.3 gives
      // 1.1 s to the next change. At 1.5 the phase is 0.3, so it turns off in 0.5 s; at 1.0 it is
      // already off and returns in 0.2 s. The wait is at least 1 ms.
      const float t = state->CursorAnim <= 0.0f ? 0.0f : std::fmod(state->CursorAnim, 1.2f);
      const float next = state->CursorAnim <= 0.0f ? -state->CursorAnim + 0.8f
                         : t < 0.8f                 ? 0.8f - t
                                                    : 1.2f - t;
      request_repaint_within(std::chrono::milliseconds(std::max(1L, std::lround(next * 1000.0f))), kCaretBlinkSlack);
    }
  }
  ImGui::PopID();
  return out;
}

Vec2 resizable_window_padding() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // The toolkit's rules: edge strips reach 4 points in; a lower corner's grip is 1.35 font
  // sizes (at least the rounding and a fifth of the font) and is felt over three quarters of it.
  constexpr float kStrip = 4.0f, kClear = 4.0f;
  const float grip = std::max(g.FontSize * 1.35f, g.Style.WindowRounding + 1.0f + g.FontSize * 0.2f);
  // With a 15 point font and no rounding the grip is 20.25, three quarters of it floors to 15, and
  // the side padding is 19 against 8 above and below.
  const float side = std::max(std::floor(grip * 0.75f), kStrip) + kClear;
  return {side, kStrip + kClear};
}

bool take_chord(int key_chord, unsigned owner_id) {
  // Ownership is held per key, so the modifiers are stripped off.
  const ImGuiKey key = ImGuiKey(key_chord & ~ImGuiMod_Mask_);
  if (!ImGui::IsKeyChordPressed(ImGuiKeyChord(key_chord), ImGuiID(owner_id))) return false;
  // Claimed only once the chord has fired, so other users keep the key in other frames. The lock
  // hides it for the rest of this frame from checks that do not name this owner, so one press is
  // not handled twice.
  ImGui::SetKeyOwner(key, ImGuiID(owner_id), ImGuiInputFlags_LockThisFrame);
  return true;
}

}  // namespace drav::ui
