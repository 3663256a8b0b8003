/*
 * Shows an explanatory card beside a control once the pointer has rested on it. feature_info_hover
 * runs each frame: it keeps the start time of the rest per owner, waits out the dwell, looks up
 * the row, then measures, places and draws the card. Measuring and drawing both go through
 * lay_out, so the height and the painted text agree as long as contents_height and
 * feature_info_card_contents add the same gaps. Nothing but the start time is kept here between
 * frames.
 */
#include "feature_info/feature_info.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "drav/ui/area.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/text_layout.h"
#include "drav/ui/widgets.h"

namespace drav::feature_info {
namespace {

// With both side margins the card is 300 wide; the 158 in feature_info_card_origin is half of that
// plus a gap of 8.
constexpr float kContentWidth = 272;
constexpr float kMarginX = 14, kMarginY = 11;
constexpr float kSpacing = 4;
constexpr float kChipHeight = 13;
// Room around the card for its shadow (offset 3 down, blur 14).
constexpr float kShadowRoom = 16;

ui::Rgba fill_colour() { return ui::themed(ui::rgb(237, 237, 239), ui::rgb(17, 17, 17)); }
ui::Rgba outline_colour() { return ui::themed(ui::rgb(213, 214, 218), ui::rgb(42, 42, 42)); }

struct Texts {
  std::shared_ptr<const ui::Galley> title, body, note;
};

std::shared_ptr<const ui::Galley> wrapped(std::string_view text, ui::FontId font, ui::Rgba colour) {
  ui::LayoutJob job;
  job.wrap_width = kContentWidth;
  job.break_anywhere = false;
  ui::TextFormat format;
  format.font = font;
  format.color = colour;
  job.append(text, format);
  return ui::layout_text(job);
}

Texts lay_out(const FeatureInfo& row) {
  const ui::Rgba muted = ui::muted_text_color();
  return {wrapped(row.title, ui::bold_font(13), ui::strong_text_color()), wrapped(row.body, ui::proportional_font(12), muted),
          wrapped(row.note, ui::proportional_font(11.5f), muted.faded(191.0f / 255.0f))};
}

float contents_height(const Texts& t, const FeatureInfo& row) {
  float h = t.title->size().y + kSpacing + t.body->size().y + kSpacing + t.note->size().y;
  // The chip row adds 4 + 2 + 13 = 19. The 2 must match the offset at which
  // feature_info_card_contents paints the chips.
  if (!row.keys.empty()) h += kSpacing + 2 + kChipHeight;
  return h;
}

// Key chips left to right, 3 apart: the label at 11 points in a chip 7 wider and 13 high.
void paint_key_chips(ui::Painter& p, ui::Vec2 top_left, std::span<const std::string_view> keys) {
  const ui::FontId font = ui::proportional_font(11);
  float x = top_left.x;
  for (std::string_view k : keys) {
    // Labels 20, 26 and 8 wide give chips at 0 to 27, 30 to 63 and 66 to 81.
    const float w = ui::text_width(k, font) + 7;
    const ui::Rect r{{x, top_left.y}, {x + w, top_left.y + kChipHeight}};
    p.rect(r, 3, ui::themed(ui::rgb(228, 229, 232), ui::rgb(42, 42, 42)),
           ui::Stroke{1, ui::themed(ui::rgb(201, 203, 208), ui::rgb(42, 42, 42))});
    p.text(r.center(), k, font, ui::strong_text_color());
    x = r.max.x + 3;
  }
}

// A soft shadow: rounded rectangles growing outwards, each faint, so the edge fades.
void paint_shadow(ImDrawList* list, ui::Rect card, float rounding) {
  constexpr int kSteps = 7;
  constexpr float kBlur = 14;
  // Goes from the outermost layer, 7 beyond the card, to the innermost, 1 beyond it. Each has
  // alpha 17 (120 / 7 in whole numbers), and they overlap, so the shade builds up towards the
  // card.
  for (int i = kSteps; i >= 1; --i) {
    const float grow = kBlur * 0.5f * float(i) / kSteps;
    list->AddRectFilled(ImVec2(card.min.x - grow, card.min.y + 3 - grow), ImVec2(card.max.x + grow, card.max.y + 3 + grow),
                        IM_COL32(0, 0, 0, 120 / kSteps), rounding + grow);
  }
}

}  // namespace

ui::Vec2 feature_info_card_origin(ui::Rect screen, ui::Rect anchor, ui::Vec2 size) {
  const float lo = screen.min.x + 158, hi = screen.max.x - 158;
  // Keeps the card 8 from the side edges. A screen under 316 wide makes lo exceed hi, which
  // std::clamp doesn't allow, so the card is centred: at width 300, lo is 158, hi is 142 and cx is
  // 150.
  const float cx = lo <= hi ? std::clamp(anchor.center().x, lo, hi) : (lo + hi) / 2;
  // The side is chosen with a fixed height of 110, not size.y. With the screen top at 0, an anchor
  // top of 118 puts the card above and 117 puts it below.
  if (anchor.min.y - 110 - 8 < screen.min.y) return {cx - size.x / 2, anchor.max.y + 8};
  return {cx - size.x / 2, anchor.min.y - 8 - size.y};
}

ui::Vec2 feature_info_card_size(const FeatureInfo& row) {
  return {kContentWidth + 2 * kMarginX, contents_height(lay_out(row), row) + 2 * kMarginY};
}

void feature_info_card_contents(ui::Vec2 origin, const FeatureInfo& row) {
  const Texts t = lay_out(row);
  ImDrawList* list = ImGui::GetWindowDrawList();
  float y = origin.y;
  for (const auto* g : {&t.title, &t.body, &t.note}) {
    (*g)->paint(list, {origin.x, y});
    // After the note, y is already one spacing below it, which is the gap that contents_height
    // counts before the chips.
    y += (*g)->size().y + kSpacing;
  }
  if (!row.keys.empty()) {
    ui::DrawListPainter p(list);
    paint_key_chips(p, {origin.x, y + 2}, row.keys);
  }
}

void feature_info_card_window(std::uint32_t owner, ui::Rect card, const FeatureInfo& row) {
  ui::AreaSettings area;
  area.name = "feature_info_card";
  // Salting with the owner gives each control's card an id of its own.
  area.salt = ImHashStr("feature_info_card", 0, owner);
  area.order = ui::AreaOrder::Tooltip;
  area.position = {card.min.x - kShadowRoom, card.min.y - kShadowRoom};
  // The extra 3 makes up for the shadow's downward shift: a 300 by 100 card gets an area of 332 by
  // 135.
  area.size = {card.width() + 2 * kShadowRoom, card.height() + 2 * kShadowRoom + 3};
  area.interactable = false;
  ui::begin_area(area);
  ImDrawList* list = ImGui::GetWindowDrawList();
  constexpr float kRounding = 8;
  // Drawing order matters: the card's fill covers the middle of the shadow, and the text goes over
  // the fill.
  paint_shadow(list, card, kRounding);
  ui::DrawListPainter p(list);
  p.rect(card, kRounding, fill_colour(), ui::Stroke{1, outline_colour()});
  feature_info_card_contents({card.min.x + kMarginX, card.min.y + kMarginY}, row);
  ui::end_area();
}

void feature_info_hover(std::uint32_t owner, ui::Rect anchor, bool hovered, std::string_view key) {
  const ImGuiID dwell = ImHashStr("feature_info_dwell", 0, owner);
  if (!hovered) {
    // Forgetting the start time makes the next hover wait the full dwell again.
    ui::temp_remove<double>(dwell);
    return;
  }
  const double now = ImGui::GetTime();
  // The first hovered frame stores now and gets it back, so the elapsed time starts at 0.
  const double since = ui::temp_get_or_insert<double>(dwell, now);
  if (now - since < kDwellSeconds) {
    // A resting pointer sends no input that would bring a new frame, so one is requested until the
    // dwell is over.
    ui::request_repaint_after(std::chrono::milliseconds(kDwellRepaintMs));
    return;
  }
  const FeatureInfo* row = find_feature_info(key);
  // A key without a row shows nothing, even after the dwell.
  if (!row) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The viewport's position is added because the anchor is in screen coordinates, which needn't
  // start at 0.
  const ui::Rect screen{{vp->Pos.x, vp->Pos.y}, {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}};
  const ui::Vec2 size = feature_info_card_size(*row);
  const ui::Vec2 at = feature_info_card_origin(screen, anchor, size);
  feature_info_card_window(owner, {at, {at.x + size.x, at.y + size.y}}, *row);
}

}  // namespace drav::feature_info
