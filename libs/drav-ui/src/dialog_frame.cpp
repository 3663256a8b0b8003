#include "drav/ui/dialog_frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>

#include "drav/ui/animation.h"
#include "drav/ui/area.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/repaint.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::ui {
namespace {

using ui::rgb;

constexpr ThemedColor kDialogFill{rgb(255, 255, 255), rgb(17, 17, 17)};
constexpr ThemedColor kDialogOutline{rgb(216, 217, 220), rgb(30, 30, 30)};
constexpr ThemedColor kPopupFill{rgb(255, 255, 255), rgb(34, 34, 34)};
constexpr ThemedColor kPopupOutline{rgb(205, 210, 221), rgb(57, 57, 57)};
constexpr ThemedColor kSheetFill{rgb(255, 255, 255), rgb(29, 29, 29)};
constexpr ThemedColor kHistoryFill{rgb(236, 238, 241), rgb(18, 18, 18)};
constexpr FrameShadow kPopupShadow{{0, 2}, 10, 0, {ui::Rgba{0, 0, 0, 26}, ui::Rgba{0, 0, 0, 110}}};

struct Row {
  float mx, my, radius;
  bool left_only;
  ThemedColor fill, outline;
  bool shadow;
};

constexpr DialogFrameStyle make(const Row& r) {
  DialogFrameStyle s;
  s.margin_left = s.margin_right = r.mx;
  s.margin_top = s.margin_bottom = r.my;
  s.radius_nw = s.radius_sw = r.radius;
  s.radius_ne = s.radius_se = r.left_only ? 0.0f : r.radius;
  s.fill = r.fill;
  s.outline = r.outline;
  s.has_shadow = r.shadow;
  if (r.shadow) s.shadow = kPopupShadow;
  return s;
}

// The toast's outline is its kind's colour; the caller replaces the dialog outline kept here.
constexpr std::array<DialogFrameStyle, kDialogKindCount> kStyles{
    make({22, 18, 10, false, kDialogFill, kDialogOutline, false}),  // permissions set-up
    make({0, 6, 6, false, kPopupFill, kPopupOutline, true}),        // account menu
    make({26, 22, 14, false, kSheetFill, kPopupOutline, true}),     // export
    make({26, 22, 14, false, kSheetFill, kPopupOutline, true}),     // hand-off
    make({0, 0, 6, false, kPopupFill, kPopupOutline, true}),        // notifications centre
    make({12, 12, 9, false, kDialogFill, kDialogOutline, false}),   // toast
    make({48, 36, 12, false, kDialogFill, kDialogOutline, false}),  // about
    make({18, 18, 10, false, kDialogFill, kDialogOutline, false}),  // all shortcuts
    make({12, 12, 10, true, kDialogFill, kDialogOutline, false}),   // quick reference
    make({0, 0, 10, true, kDialogFill, kDialogOutline, false}),     // what's new
    make({20, 16, 10, false, kDialogFill, kDialogOutline, false}),  // link confirmation
    make({0, 0, 6, false, kPopupFill, kPopupOutline, true}),        // palette
    make({14, 10, 8, false, kPopupFill, kPopupOutline, false}),     // chip information card
    make({0, 6, 8, false, kHistoryFill, kDialogOutline, false}),    // history popup
};

ImU32 packed(ui::Rgba c) { return c.packed(); }

// A soft shadow out of stacked rounded rectangles, each a little wider and fainter.
void draw_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImDrawFlags corners, const FrameShadow& s,
                 ui::Rgba colour) {
  constexpr int kSteps = 6;
  const ImVec2 o(s.offset.x, s.offset.y);
  for (int i = kSteps; i >= 1; --i) {
    const float grow = s.spread + s.blur * float(i) / float(kSteps);
    const float share = float(kSteps - i + 1) / float(kSteps * (kSteps + 1) / 2);
    ui::Rgba c = colour;
    c.a = std::uint8_t(std::min(255.0f, float(colour.a) * share + 0.5f));
    dl->AddRectFilled(ImVec2(min.x + o.x - grow * 0.5f, min.y + o.y - grow * 0.5f),
                      ImVec2(max.x + o.x + grow * 0.5f, max.y + o.y + grow * 0.5f), packed(c), rounding + grow * 0.5f,
                      corners);
  }
}

// When the window last became visible; `pending` while it has not been drawn since it appeared
// (the first frame of a new window is an invisible measuring pass).
struct DialogFade {
  double shown_at = 0;
  bool pending = true;
};

float fade_opacity(ImGuiWindow* w) {
  const std::uint32_t id = w->ID ^ 0x6fade15u;
  DialogFade& f = ui::temp_get_or_insert(id, DialogFade{});
  if (w->Appearing) f.pending = true;
  if (!f.pending) {
    const float seconds = ui::animation_seconds();
    if (seconds <= 0) return 1.0f;
    // One frame's worth of progress on the first drawn frame, so it is never fully blank.
    const float t = float(ImGui::GetTime() - f.shown_at + ImGui::GetIO().DeltaTime) / seconds;
    if (t >= 1.0f) return 1.0f;
    ui::request_repaint_after(std::chrono::milliseconds(16));
    return std::max(t, 0.0f);
  }
  if (w->Hidden) return 1.0f;
  f.pending = false;
  f.shown_at = ImGui::GetTime();
  ui::request_repaint_after(std::chrono::milliseconds(16));
  return std::min(1.0f, ui::animation_seconds() > 0 ? ImGui::GetIO().DeltaTime / ui::animation_seconds() : 1.0f);
}

// Scales the alpha of everything the window and its child windows drew this frame.
void fade_window(ImGuiWindow* w, float opacity) {
  for (ImDrawVert& v : w->DrawList->VtxBuffer) {
    const unsigned a = (v.col >> IM_COL32_A_SHIFT) & 0xFFu;
    const unsigned faded = unsigned(float(a) * opacity + 0.5f);
    v.col = (v.col & ~IM_COL32_A_MASK) | (ImU32(faded) << IM_COL32_A_SHIFT);
  }
  for (ImGuiWindow* child : w->DC.ChildWindows) fade_window(child, opacity);
}

}  // namespace

const DialogFrameStyle& dialog_frame_style(DialogKind kind) { return kStyles[std::size_t(kind)]; }

ui::Rgba toast_outline_color(ui::Rgba k) {
  // Scaled as a premultiplied colour, so the hue stays and only the coverage drops.
  auto scale = [](std::uint8_t v) { return std::uint8_t(std::min(255.0f, float(v) * 0.6f + 0.5f)); };
  const auto pre = [&](std::uint8_t c) { return std::uint8_t((unsigned(c) * k.a + 127) / 255); };
  return ui::premultiplied(scale(pre(k.r)), scale(pre(k.g)), scale(pre(k.b)), scale(k.a));
}

ui::Vec2 keep_inside_screen(ui::Vec2 p, ui::Vec2 size, ui::Rect s) {
  // Right and bottom first, so the top-left corner wins when the window is larger than the screen.
  p.x = std::max(std::min(p.x, s.max.x - size.x), s.min.x);
  p.y = std::max(std::min(p.y, s.max.y - size.y), s.min.y);
  return p;
}

DialogResponse show_styled_window(const DialogArea& area, const DialogFrameStyle& style, DialogContents contents,
                                  void* captured) {
  const bool light = ui::is_light_theme();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Kept inside the screen with the size of the last frame, before the window begins: a window
  // moved once begun keeps the clip rectangle of where it was, which cuts its contents' edge.
  ImVec2 at(area.at.x, area.at.y), pivot(area.pivot.x, area.pivot.y);
  if (ImGuiWindow* last = ImGui::FindWindowByName(area.id)) {
    // The size this frame's Begin gives it: the fit of what the last frame drew.
    const ImVec2 size = ImGui::CalcWindowNextAutoFitSize(last);
    const ui::Vec2 kept =
        keep_inside_screen({at.x - pivot.x * size.x, at.y - pivot.y * size.y}, {size.x, size.y},
                           ui::Rect{{vp->Pos.x, vp->Pos.y}, {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}});
    at = ImVec2(kept.x, kept.y);
    pivot = ImVec2(0, 0);
  }
  ImGui::SetNextWindowPos(at, ImGuiCond_Always, pivot);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.margin_left, style.margin_top));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoBackground;
  DialogResponse response;
  ImGui::Begin(area.id, nullptr, area.keeps_focus ? kFlags | ImGuiWindowFlags_NoFocusOnAppearing : kFlags);
  ImGui::PopStyleVar(3);
  // In the caller's layer, and within it above the veil the opener laid just before.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->Appearing && !area.keeps_focus) keyboard_starts_afresh();
  ImGui::BringWindowToDisplayFront(window);
  ui::place_current_window_in(area.layer == DialogLayer::Tooltip ? ui::AreaOrder::Tooltip : ui::AreaOrder::Foreground);
  const float opacity = fade_opacity(window);
  const ImVec2 size = ImGui::GetWindowSize();
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 max(min.x + size.x, min.y + size.y);

  // An auto-sized window knows its size from the last frame (its first frame is an invisible
  // measuring pass), so the frame is drawn before the contents, under them.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float rounding = std::max(style.radius_nw, style.radius_ne);
  const ImDrawFlags corners = style.radius_ne == 0.0f && style.radius_se == 0.0f
                                  ? ImDrawFlags_RoundCornersLeft
                                  : ImDrawFlags_RoundCornersAll;
  dl->PushClipRectFullScreen();
  if (style.has_shadow) draw_shadow(dl, min, max, rounding, corners, style.shadow, style.shadow.color.pick(light));
  dl->AddRectFilled(min, max, packed(style.fill.pick(light)), rounding, corners);
  dl->AddRect(min, max, packed(style.outline.pick(light)), rounding, corners, style.outline_width);
  dl->PopClipRect();
  contents(captured);
  response.rect = ui::Rect{{min.x, min.y}, {max.x, max.y}};
  response.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  ImGui::End();
  if (opacity < 1.0f) fade_window(window, opacity);
  return response;
}

void hold_contents_width(float width) {
  const float y = ImGui::GetCursorPosY();
  ImGui::Dummy(ImVec2(width, 0));
  ImGui::SetCursorPosY(y);
}

void sheet_text(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap_width) {
  ui::font_text(text, font, colour, wrap_width);
}

void sheet_space(float height) { ImGui::Dummy(ImVec2(0, height)); }

bool dialog_button(const char* text, ui::Rgba colour, bool primary) {
  const ui::Rgba fill = primary ? colour : ui::themed(ui::rgb(237, 237, 239), ui::rgb(42, 42, 42));
  const ui::Rgba outline = primary ? colour : ui::themed(ui::rgb(213, 214, 218), ui::rgb(42, 42, 42));
  const ui::Rgba ink = primary ? ui::themed(ui::rgb(255, 255, 255), ui::rgb(5, 5, 5)) : colour;
  ui::FontScope f(ui::proportional_font(12.5f));
  ImGui::PushStyleColor(ImGuiCol_Button, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_Border, outline.packed());
  ImGui::PushStyleColor(ImGuiCol_Text, ink.packed());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  const ImVec2 label = ImGui::CalcTextSize(text, nullptr, true);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const bool clicked = ImGui::Button(text, ImVec2(label.x + pad.x * 2, std::max(26.0f, label.y + pad.y * 2)));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
  return clicked;
}

void push_sheet_control_colours() {
  const ImU32 fill = ui::control_fill_color().packed();
  ImGui::PushStyleColor(ImGuiCol_FrameBg, fill);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, fill);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, fill);
  ImGui::PushStyleColor(ImGuiCol_Border, ui::control_border_color().packed());
  ImGui::PushStyleColor(ImGuiCol_CheckMark, ui::accent_color().packed());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f);
}

void pop_sheet_control_colours() {
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
}

}  // namespace drav::ui
