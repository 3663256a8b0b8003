/*
 * Draws the transcript's small widgets in immediate mode. A button submits an invisible ImGui
 * item, reads its hover and rect straight away, moves an animation kept under a sub-id of the
 * widget, and then paints through a painter faded by the opacity of the enclosing scopes. The
 * folding body and the text memo keep their state between frames in the toolkit's per-id memory,
 * so callers must pass ids that are stable from frame to frame and distinct between widgets.
 */
#include "agent/ui/helpers/transcript_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <numbers>

#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/tooltips.h"
#include "drav/ui/area.h"
#include "drav/ui/color.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

namespace {

thread_local float g_opacity = 1.0f;

ui::Rgba link() { return ui::accent_color(); }

ui::Vec2 rotate(ui::Vec2 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The body's height when last measured, which sizes the clipped region during a slide.
struct FoldMemory {
  float full_height = 0;
};

}  // namespace

OpacityScope::OpacityScope(float f) : saved_(g_opacity) {
  if (std::isfinite(f)) g_opacity = saved_ * std::clamp(f, 0.0f, 1.0f);
  // Pushed even when `f` was not finite, so that the pop in the destructor always has its match.
  // Scopes must end in reverse order of their start, or both the style stack and the saved value
  // go wrong.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, g_opacity);
}
OpacityScope::~OpacityScope() {
  ImGui::PopStyleVar();
  g_opacity = saved_;
}
float transcript_opacity() { return g_opacity; }

ui::DrawListPainter faded_painter() {
  return ui::DrawListPainter(ImGui::GetWindowDrawList(), ui::current_area_opacity() * g_opacity);
}

WashLook wash_button_look(bool selected, bool hovered, float t) {
  // Hovering a selected button deepens its fill from 0.18 to 0.32 of the accent colour; the
  // outline and label stay the same.
  if (selected) return {link().faded(0.18f + 0.14f * t), link().faded(0.6f), link()};
  return {hover_wash_colour().faded(t), ui::card_outline_color(),
          hovered ? ui::strong_text_color() : ui::themed(ui::rgb(51, 53, 59), ui::rgb(200, 200, 200))};
}

ButtonResponse wash_button(std::uint32_t id, std::string_view label, bool selected) {
  const ui::FontId font = ui::proportional_font(11.5f);
  const float w = ui::text_width(label, font) + 20.0f;
  ImGui::PushID(static_cast<int>(id));
  ButtonResponse r;
  r.clicked = ImGui::InvisibleButton("wash_button", ImVec2(w, 24.0f));
  r.hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  // The rect and the hover belong to the last submitted item, so they are read before anything
  // else is submitted.
  r.rect = ui::last_item_rect();
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const float t = ui::animate_bool(sub_id(id, "wash"), r.hovered, 0.12f);
  const WashLook look = wash_button_look(selected, r.hovered, t);
  auto p = faded_painter();
  p.rect(r.rect, 7.0f, look.fill, ui::Stroke{1.0f, look.outline});
  p.text(r.rect.center(), label, font, look.label);
  return r;
}

void paint_thumb(ui::Painter& p, ui::Rgba colour, float cx, float cy, bool up) {
  // The sign flips each vertical offset about cy, so the same points draw both thumbs.
  const float s = up ? 1.0f : -1.0f;
  const ui::Stroke st{1.25f, colour};
  const std::array<ui::Vec2, 4> cuff{{{cx - 6, cy + 6 * s}, {cx - 3.2f, cy + 6 * s}, {cx - 3.2f, cy - 0.5f * s},
                                      {cx - 6, cy - 0.5f * s}}};
  p.polyline(cuff, true, st);
  const std::array<ui::Vec2, 8> fist{{{cx - 3.2f, cy - 0.5f * s}, {cx - 0.2f, cy - 6 * s}, {cx + 1.4f, cy - 6 * s},
                                      {cx + 1.4f, cy - 2.2f * s}, {cx + 5.4f, cy - 2.2f * s}, {cx + 6.2f, cy - s},
                                      {cx + 4.9f, cy + 6 * s}, {cx - 3.2f, cy + 6 * s}}};
  p.polyline(fist, true, st);
}

void paint_thumb_button(ui::Painter& p, ui::Rect r, bool selected, bool hovered, float t, bool up) {
  const float radius = 0.3f * r.width();
  if (selected) p.rect(r, radius, link().faded(0.18f), {});
  if (t > 0.01f) p.rect(r, radius, hover_wash_colour().faded(t), {});
  const ui::Rgba figure = selected ? link() : hovered ? ui::strong_text_color() : ui::muted_text_color();
  paint_thumb(p, figure, r.center().x, r.center().y, up);
}

ButtonResponse thumb_button(std::uint32_t id, bool selected, std::string_view tooltip, bool up, float size) {
  ImGui::PushID(static_cast<int>(id));
  ButtonResponse r;
  r.clicked = ImGui::InvisibleButton("thumb", ImVec2(size, size));
  r.hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  r.rect = ui::last_item_rect();
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const float t = ui::animate_bool(sub_id(id, "wash"), r.hovered, 0.12f);
  auto p = faded_painter();
  paint_thumb_button(p, r.rect, selected, r.hovered, t, up);
  if (r.hovered && !tooltip.empty()) show_tooltip_above(r.rect, tooltip);
  return r;
}

// `make` runs on the first call for an id and whenever the key differs, so the key has to cover
// everything the text depends on; otherwise the old text stays. The view points into the stored
// memo and must not be kept past the next remake for that id.
std::string_view memo_text(std::uint32_t id, std::uint32_t key, FunctionRef<std::string()> make) {
  TextMemo& m = ui::temp_get_or_insert(id, TextMemo{});
  if (!m.set || m.key != key) {
    m.text = make();
    m.key = key;
    m.set = true;
  }
  return m.text;
}

std::uint32_t hash_bytes(const void* data, std::size_t size, std::uint32_t seed) { return ImHashData(data, size, seed); }

bool fold_body(std::uint32_t id, bool open, FunctionRef<void(float)> body) {
  const std::uint32_t fid = sub_id(id, "fold");
  const float linear = ui::animate_bool(fid, open, 0.1f);
  // Smoothstep easing: a linear 0.25 gives about 0.156, so a body 200 points high shows about 31
  // of them.
  const float eased = linear * linear * (3.0f - 2.0f * linear);
  FoldMemory& mem = ui::temp_get_or_insert(fid, FoldMemory{});
  if (eased <= 0.0f) return false;
  // Fully open, the body goes directly into the parent window without a child region, and its
  // height is measured again each frame, so the next closing slide starts from the current size.
  if (eased >= 1.0f) {
    const float top = ImGui::GetCursorPosY();
    body(1.0f);
    mem.full_height = ImGui::GetCursorPosY() - top;
    return true;
  }
  // Sliding: a clipped region of the openness times the last full height.
  const float h = std::max(mem.full_height * eased, 1.0f);
  ImGui::PushID(static_cast<int>(fid));
  ImGui::BeginChild("fold_slide", ImVec2(ImGui::GetContentRegionAvail().x, h), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  const float top = ImGui::GetCursorPosY();
  body(eased);
  // The cursor moves by the whole content even where the child clips it, so one frame of the first
  // slide is enough to learn the height for the following frames.
  if (open && mem.full_height <= 0) mem.full_height = ImGui::GetCursorPosY() - top;
  ImGui::EndChild();
  ImGui::PopID();
  return true;
}

bool fade_baseline(std::uint64_t key_a, std::uint64_t key_b, std::size_t index) {
  const std::optional<std::uint64_t> base = fade_baseline_index(key_a, key_b);
  // Without a baseline nothing counts as new. With a baseline of 5, item 4 is old and item 5 is
  // new.
  return base && index >= *base;
}

void paint_chevron(ui::Painter& p, ui::Rgba colour, ui::Vec2 c, float openness) {
  // The y axis points down, so a positive angle turns clockwise: the tip lies to the right at 0
  // and below the centre at 1.
  const float a = std::clamp(openness, 0.0f, 1.0f) * std::numbers::pi_v<float> / 2;
  const ui::Vec2 tip = c + rotate({1.98f, 0}, a);
  const ui::Stroke st{1.6f, colour};
  p.line(c + rotate({-1.98f, -3.6f}, a), tip, st);
  p.line(c + rotate({-1.98f, 3.6f}, a), tip, st);
}

void paint_check_mark(ui::Painter& p, ui::Rgba colour, ui::Vec2 c) {
  const std::array<ui::Vec2, 3> pts{{{c.x - 4.65f, c.y}, {c.x - 1.65f, c.y + 3.3f}, {c.x + 5.35f, c.y - 4.0f}}};
  p.polyline(pts, false, ui::Stroke{1.4f, colour});
}

void paint_dot_spinner(ui::Painter& p, ui::Rgba colour, ui::Vec2 c, float radius, double time) {
  for (int i = 0; i < 8; ++i) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 8.0f;
    p.circle({c.x + radius * std::cos(a), c.y + radius * std::sin(a)}, 1.5f,
             colour.faded(dot_spinner_brightness(i, time)), {});
  }
}

bool text_context_menu(std::uint32_t id) {
  char popup[32];
  std::snprintf(popup, sizeof popup, "tx_ctx_%08x", id);
  // Tests the last submitted item, so the call has to follow directly after the widget the menu
  // belongs to. The id in the popup's name keeps the menus of different widgets apart.
  if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopup(popup);
  bool chosen = false;
  if (ImGui::BeginPopup(popup)) {
    // Read before the button, because submitting it moves the cursor on to the next line.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("select_text_item", ImVec2(170.0f, 22.0f))) {
      chosen = true;
      ImGui::CloseCurrentPopup();
    }
    const ui::Rect row{{at.x, at.y}, {at.x + 170.0f, at.y + 22.0f}};
    auto p = ui::window_painter();
    if (ImGui::IsItemHovered())
      p.rect(row, 4.0f, ui::is_light_theme() ? ui::Rgba{0, 0, 0, 16} : ui::Rgba{255, 255, 255, 18}, {});
    const ui::FontId font = ui::proportional_font(13.0f);
    const float w = ui::text_width("Select text…", font);
    p.text({row.min.x + 8.0f + w / 2, row.center().y}, "Select text…", font, ui::strong_text_color());
    ImGui::EndPopup();
  }
  return chosen;
}

std::uint32_t sub_id(std::uint32_t id, std::string_view key) { return ImHashStr(key.data(), key.size(), id); }

float dot_spinner_brightness(int i, double t) {
  // The fraction of a turn by which a dot leads the dark point, wrapped into [0, 1) by the floor.
  // At t = 0 dot 0 has 0.12 and dot 4 has 0.56; as t grows the pattern runs towards higher i at
  // 1.1 turns a second.
  double p = i / 8.0 - 1.1 * t;
  p -= std::floor(p);
  return 0.12f + 0.88f * static_cast<float>(p);
}

}  // namespace drav::agent
