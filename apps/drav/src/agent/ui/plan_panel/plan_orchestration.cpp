/*
 * Draws the plan mode band and the orchestration card, with the dropdowns and choice lists the
 * card uses. On each frame, hit areas are laid over computed rectangles; a click in the card
 * changes the session's orchestration settings or the panel's open flags at once, while the band,
 * dropdowns and lists only report theirs to the caller. The card is laid out downwards with a
 * running y and returns its bottom edge. Its choice lists are popups of their own, begun after the
 * card's drawing channels are merged.
 */
#include "agent/ui/plan_panel/plan_orchestration.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "agent/agent_session.h"
#include "agent/state/model_catalogue.h"
#include "agent/state/pane_state.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/palette.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/plan_editor/plan_popup_rows.h"
#include "drav/ui/color.h"
#include "drav/ui/font_id.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace {

ui::Rgba teal() { return ui::themed(ui::rgb(0x0A, 0x6F, 0x9A), ui::rgb(0x1F, 0xA7, 0xD8)); }
ui::Rgba card_fill() { return ui::themed(ui::rgb(0xEE, 0xF6, 0xF9), ui::rgb(0x0B, 0x16, 0x1B)); }
ui::Rgba control_fill() { return ui::themed(ui::rgb(0xE4, 0xEE, 0xF2), ui::rgb(0x15, 0x22, 0x28)); }
ui::Rgba selected_segment() { return ui::themed(ui::rgb(0xCF, 0xE6, 0xEE), ui::rgb(0x1A, 0x3B, 0x47)); }
ui::Rgba control_border() { return ui::themed(ui::rgb(0xD5, 0xD6, 0xDA), ui::rgb(0x2A, 0x2A, 0x2A)); }
ui::Rgba hairline() { return ui::themed(ui::rgb(0xD8, 0xD9, 0xDC), ui::rgb(0x1E, 0x1E, 0x1E)); }
ui::Rgba hover_fill() { return ui::themed(ui::rgb(0xED, 0xED, 0xEF), ui::rgb(0x2A, 0x2A, 0x2A)); }

// GetID hashes in the window's current id stack too, so the same name and salt give another id
// inside another window or PushID scope.
std::uint32_t salted(const char* name, std::uint64_t salt) {
  char id[80];
  std::snprintf(id, sizeof id, "%s##%llx", name, static_cast<unsigned long long>(salt));
  return ImGui::GetID(id);
}

struct Hit {
  bool clicked = false, hovered = false;
};
// A click area over r in the current window, without moving the layout for what follows.
Hit hit_area(const char* name, std::uint64_t salt, ui::Rect r) {
  const ImVec2 keep = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
  ImGui::PushID(static_cast<int>(salted(name, salt)));
  Hit h;
  // At least one point each way, because ImGui asserts on a zero size; an empty rectangle still
  // leaves a one-point target.
  h.clicked = ImGui::InvisibleButton(name, ImVec2(std::max(1.0f, r.width()), std::max(1.0f, r.height())));
  // Refers to the last item, so it has to come right after the button.
  h.hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  ImGui::SetCursorScreenPos(keep);
  return h;
}

ui::Rgba blend(ui::Rgba a, ui::Rgba b, float t) {
  auto mix = [t](std::uint8_t x, std::uint8_t y) {
    // Adding 0.5 before the cast rounds to nearest: from 0 to 255 at t = 0.5 gives 127.5 + 0.5 =
    // 128. The clamp keeps a t outside 0 to 1 from leaving the byte range.
    return static_cast<std::uint8_t>(std::clamp(float(x) + (float(y) - float(x)) * t + 0.5f, 0.0f, 255.0f));
  };
  return ui::Rgba{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

// Text drawn with its top-left at (x, y); its height.
float text_at(ui::Painter& p, float x, float y, std::string_view text, ui::FontId font, ui::Rgba colour) {
  // A line counts as 1.2 times the font size, so the 15-point title takes 18.
  const float h = font.size * 1.2f;
  paint_text_left(p, x, y + h / 2.0f, text, font, colour);
  return h;
}

// Moves y past the label, a 15-point line and an 8-point gap, so the control after it starts 23
// lower.
void plan_section_label(ui::Painter& p, float x, float& y, std::string_view text) {
  y += text_at(p, x, y, text, ui::proportional_font(12.5f), secondary_text_color()) + 8.0f;
}

void chevron_down(ui::Painter& p, float cx, float cy, float half_w, float half_h, float width, ui::Rgba c) {
  const ui::Vec2 pts[] = {{cx - half_w, cy - half_h}, {cx, cy + half_h}, {cx + half_w, cy - half_h}};
  p.polyline(pts, false, ui::Stroke{width, c});
}

// The conversation's model label, remembered so an idle frame builds no string.
std::string_view conversation_model_label(const AgentSession& s) {
  static std::string held, key;
  thread_local std::string probe;
  probe.clear();
  probe += s.model;
  // The line breaks keep the parts apart: model "ab" with variant "c" must not give the same key
  // as "a" with "bc".
  probe += '\n';
  if (s.reasoning_variant) probe += *s.reasoning_variant;
  probe += '\n';
  if (s.auto_picked_model) probe += *s.auto_picked_model;
  // One label is held for all sessions, so drawing two conversations with different models in turn
  // rebuilds it each time. The returned view points into it and is good only until a call for
  // another model.
  if (probe != key || held.empty()) {
    key = probe;
    held = s.model_label();
  }
  return held;
}

// The base model dropdown's label: the chosen catalogue row's, else the conversation's model.
std::string_view base_model_label(const AgentSession& s) {
  if (s.orchestration.base_model)
    if (const auto row = model_choice_index(*s.orchestration.base_model)) return MODEL_SPECS[*row].label;
  return conversation_model_label(s);
}

}  // namespace

std::span<const PlanChoiceRow> harness_choices() {
  // The row's index is what orchestration.harness stores, so reordering the rows changes what a
  // stored value means.
  static constexpr std::array<PlanChoiceRow, 2> kRows = {
      PlanChoiceRow{"Drav Agent"}, PlanChoiceRow{"Coding agents in panes (Claude Code, Codex\xE2\x80\xA6)"}};
  return kRows;
}

// Any value but 0 reads as Local. Both results are string literals and so zero-terminated, which
// the card relies on when it formats data() into an id.
std::string_view location_label(std::uint8_t location) { return location == 0 ? "Cloud" : "Local"; }

// The message runs from 34 points after x0 to 12 before the button. With x0 = 0, x1 = 400 and a
// label of 80, the button spans 288 to 388 and the message has 276 - 34 = 242; for widths 300, 240
// and 100 the choice is text 1. The lower bounds keep a narrow band from putting the button left
// of its margin or the message under 40.
PlanModeBandLayout plan_mode_band_layout(float x0, float x1, float label_width, std::span<const float, 3> widths) {
  PlanModeBandLayout l;
  l.button_right = x1 - 12.0f;
  l.button_left = std::max(l.button_right - (label_width + 20.0f), x0 + 12.0f);
  l.message_width = std::max((l.button_left - 12.0f) - (x0 + 34.0f), 40.0f);
  // Stays 3 when no text fits, which is not an index: the caller must then cut a text itself.
  l.text = 3;
  // The first width that fits wins, so the order of the widths is the order of preference.
  for (int i = 0; i < 3; ++i) {
    if (widths[std::size_t(i)] <= l.message_width) {
      l.text = i;
      break;
    }
  }
  return l;
}

bool draw_plan_mode_band(ui::Painter& p, float top, float x0, float x1, std::uint64_t salt) {
  const bool light = ui::is_light_theme();
  const float cy = top + 18.0f;
  p.rect({{x0, top}, {x1, top + 36.0f}}, 0.0f,
         light ? ui::premultiplied(0, 4, 25, 26) : ui::premultiplied(13, 15, 26, 26), ui::Stroke{});
  p.line({x0, top + 36.0f}, {x1, top + 36.0f},
         ui::Stroke{1.0f, light ? ui::premultiplied(1, 13, 88, 89) : ui::premultiplied(45, 51, 89, 89)});
  const ui::Rgba accent = ui::accent_color();
  paint_sparkle(p, accent, x0 + 20.0f, cy, 5.0f, 0.0f);

  constexpr std::string_view kLabel = "Exit plan mode";
  const ui::FontId label_font = ui::bold_font(11.0f);
  const ui::FontId text_font = ui::proportional_font(11.0f);
  const float label_w = ui::text_width(kLabel, label_font);
  const std::array<float, 3> widths = {ui::text_width(kPlanModeTexts[0], text_font),
                                       ui::text_width(kPlanModeTexts[1], text_font),
                                       ui::text_width(kPlanModeTexts[2], text_font)};
  const PlanModeBandLayout l = plan_mode_band_layout(x0, x1, label_w, widths);
  const ui::Rect button{{l.button_left, cy - 11.0f}, {l.button_right, cy + 11.0f}};
  const Hit h = hit_area("plan_exit", salt, button);
  const float wash = ui::animate_bool(salted("plan_exit_wash", salt), h.hovered, 0.1f);
  // The fill's opacity goes from 0.18 at rest to 0.32 when fully hovered.
  p.rect(button, 7.0f, accent.faded(0.18f + 0.14f * wash),
         ui::Stroke{1.0f, light ? ui::premultiplied(1, 23, 151, 153) : ui::premultiplied(77, 88, 153, 153)});
  paint_text_left(p, button.min.x + 10.0f, cy, kLabel, label_font, accent);
  // With 3 the third text is used, cut in its middle to the room there is.
  const std::string_view message = l.text < 3 ? kPlanModeTexts[l.text]
                                              : remembered_cut(CutKind::Middle, kPlanModeTexts[2], text_font,
                                                               l.message_width);
  paint_text_left(p, x0 + 34.0f, cy, message, text_font, secondary_text_color());
  // Leaving plan mode is up to the caller.
  return h.clicked;
}

bool plan_dropdown(ui::Painter& p, ui::Rect r, std::string_view label, const char* id, std::uint64_t salt) {
  const Hit h = hit_area(id, salt, r);
  p.rect(r, 6.0f, control_fill(), ui::Stroke{1.0f, h.hovered ? hairline() : control_border()});
  const ui::FontId font = ui::proportional_font(14.0f);
  // Of the 52 points held back, 14 are the left margin and the rest is room for the chevron, which
  // starts 22.5 from the right edge. A box 200 wide leaves 148 for the label.
  const std::string_view shown = remembered_cut(CutKind::End, label, font, std::max(r.width() - 52.0f, 20.0f));
  const float cy = r.center().y;
  paint_text_left(p, r.min.x + 14.0f, cy, shown, font, primary_text_color());
  const ui::Vec2 pts[] = {{r.max.x - 22.5f, cy - 2.2f}, {r.max.x - 18.0f, cy + 2.2f}, {r.max.x - 13.5f, cy - 2.2f}};
  p.polyline(pts, false, ui::Stroke{1.4f, primary_text_color()});
  return h.clicked;
}

// Draws the open list below its anchor and tells whether a row was chosen, the list dismissed, or
// neither, in which case the kind keeps its default. It closes nothing itself; the caller clears
// its own open flag.
ChoiceOutcome plan_choice_list(ui::Rect anchor, const char* id, std::uint64_t salt, std::span<const PlanChoiceRow> rows,
                               std::size_t current) {
  ChoiceOutcome out;
  bool inside = false;
  if (begin_plan_popup(id, salt, {anchor.min.x, anchor.max.y + 4.0f})) {
    const float w = std::max(anchor.width() - 12.0f, 20.0f);
    // Two rows make 60 points; twenty stop at 280 and scroll, with the tenth row partly in view.
    const float h = std::min(280.0f, 30.0f * float(rows.size()));
    ImGui::BeginChild("rows", ImVec2(w, h), false, ImGuiWindowFlags_NoBackground);
    auto p = ui::window_painter();
    const ui::FontId font = ui::proportional_font(13.5f);
    // Measured inside the child, so a scrollbar's width is already taken off.
    const float row_w = ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::PushID(static_cast<int>(i));
      const bool clicked = ImGui::InvisibleButton("row", ImVec2(std::max(1.0f, row_w), 30.0f));
      const bool hovered = ImGui::IsItemHovered();
      ImGui::PopID();
      // Rows scrolled out of view skip the painting only. Their button has already taken its 30
      // points, so the scroll range stays right, and the id is already popped.
      if (!ImGui::IsItemVisible()) continue;
      const ui::Rect rr{{at.x, at.y}, {at.x + row_w, at.y + 30.0f}};
      if (hovered || i == current) p.rect(rr, 5.0f, hover_fill(), ui::Stroke{});
      paint_text_left(p, rr.min.x + 10.0f, rr.center().y, remembered_cut(CutKind::End, rows[i].label, font, row_w - 10.0f),
                      font, primary_text_color());
      if (clicked) out = {ChoiceOutcome::Kind::Chosen, i};
    }
    ImGui::EndChild();
    // Asked after EndChild, when the popup is the current window again, with the child counted in.
    // A pressed row is ImGui's active item and would otherwise block hovering: the press would
    // then count as outside and close the list before the release could choose the row.
    inside = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  }
  // Outside the if, because begin_plan_popup leaves a window and styles to close even when it
  // returns false.
  end_plan_popup();
  if (out.kind == ChoiceOutcome::Kind::Chosen) return out;
  const ImVec2 m = ImGui::GetIO().MousePos;
  // A press on the anchor is left to the dropdown, whose click toggles the list on release.
  // Dismissing on the press would make that release open the list again.
  const bool on_anchor = m.x >= anchor.min.x && m.x < anchor.max.x && m.y >= anchor.min.y && m.y < anchor.max.y;
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !inside && !on_anchor) out.kind = ChoiceOutcome::Kind::Dismissed;
  return out;
}

float draw_orchestration_card(AgentSession& s, PlanPanelState& panel, ui::Painter& p, ui::Rect r, float cursor) {
  const std::uint64_t salt = s.session_key;
  const float x0 = r.min.x, x1 = r.max.x;
  const float top = cursor + 10.0f;
  // Keeps at least 47 points between the inner edges when the panel is very narrow.
  const float il = x0 + 28.0f, ir = std::max(x1 - 28.0f, x0 + 75.0f);
  // The box goes behind the content once its height is known.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Channel 1 takes the content and channel 0 the box; merging puts channel 0 first. Nothing may
  // return between the split and the merge, and p has to draw into this same list for the order to
  // hold.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);

  const ui::FontId title_font = ui::bold_font(15.0f);
  const float title_top = top + 10.5f;
  const float title_h = text_at(p, il, title_top, "Use orchestration", title_font, primary_text_color());
  // Switch.
  const float tcy = title_top + title_h / 2.0f;
  const ui::Rect track{{ir - 36.0f, tcy - 9.0f}, {ir, tcy + 9.0f}};
  // The click area reaches 4 points beyond the track on each side.
  const Hit sw = hit_area("plan_orch_on", salt, {{track.min.x - 4, track.min.y - 4}, {track.max.x + 4, track.max.y + 4}});
  // Flipped before the animation is asked, so the knob starts moving in the frame of the click.
  if (sw.clicked) s.orchestration.use = !s.orchestration.use;
  const float a = std::clamp(ui::animate_bool(salted("plan_orch_anim", salt), s.orchestration.use, 0.1f), 0.0f, 1.0f);
  p.rect(track, 10.0f, blend(control_border(), teal(), a), ui::Stroke{});
  // The knob's centre travels from 9 to 27 on the 36-point track; its radius of 7 leaves a 2-point
  // rim at both ends.
  p.circle({track.min.x + 9.0f + 18.0f * a, tcy}, 7.0f, ui::rgb(255, 255, 255), ui::Stroke{});

  float y = title_top + title_h + 8.0f;
  {
    ImGui::SetCursorScreenPos(ImVec2(il, y));
    ui::FontScope f(ui::proportional_font(13.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, primary_text_color().packed());
    ImGui::PushTextWrapPos(ir);
    ImGui::TextUnformatted("Break this work into coordinated streams with multiple agents.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    // ImGui lays this text out, so the next position comes from the finished item and not from a
    // fixed line height.
    y = ImGui::GetItemRectMax().y + 8.0f;
  }
  p.line({il, y}, {ir, y}, ui::Stroke{1.0f, hairline()});
  y += 8.0f;

  // "View details" and its chevron.
  const ui::FontId body = ui::proportional_font(13.0f);
  constexpr std::string_view kDetails = "View details";
  const float dw = ui::text_width(kDetails, body);
  const float dh = body.size * 1.2f;
  // The extra 18 points take in the chevron, so it can be clicked with the words.
  const Hit det = hit_area("plan_orch_details", salt, {{il, y}, {il + dw + 18.0f, y + dh}});
  if (det.clicked) panel.details_open = !panel.details_open;
  const ui::Rgba dc = det.hovered ? primary_text_color() : secondary_text_color();
  text_at(p, il, y, kDetails, body, dc);
  const float ccx = il + dw + 12.0f, ccy = y + dh / 2.0f;
  if (panel.details_open) {
    chevron_down(p, ccx, ccy, 3.5f, 1.8f, 1.3f, dc);
  } else {
    const ui::Vec2 pts[] = {{ccx - 1.8f, ccy - 3.5f}, {ccx + 1.8f, ccy}, {ccx - 1.8f, ccy + 3.5f}};
    p.polyline(pts, false, ui::Stroke{1.3f, dc});
  }
  y += dh;

  // Filled in only while the details are open; the lists below test details_open again before
  // using them as anchors.
  ui::Rect harness_box{}, model_box{};
  if (panel.details_open) {
    y += 12.0f;
    plan_section_label(p, il, y, "Agent location");
    const float ctop = y;
    p.rect({{il, y}, {ir, y + 35.0f}}, 6.0f, control_fill(), ui::Stroke{});
    // The 8 points are a 4-point margin at either end: an inner width of 300 gives segments of
    // 146, at 4 to 150 and 150 to 296.
    const float seg_w = (ir - il - 8.0f) / 2.0f;
    for (std::uint8_t i = 0; i < 2; ++i) {
      const ui::Rect seg{{il + 4.0f + float(i) * seg_w, y + 4.0f}, {il + 4.0f + float(i + 1) * seg_w, y + 31.0f}};
      char name[32];
      // The location's label makes the two segments' ids differ.
      std::snprintf(name, sizeof name, "plan_orch_loc%s", location_label(i).data());
      const Hit h = hit_area(name, salt, seg);
      if (h.clicked) s.orchestration.location = i;
      const bool chosen = s.orchestration.location == i;
      if (chosen) p.rect(seg, 5.0f, selected_segment(), ui::Stroke{});
      else if (h.hovered) p.rect(seg, 5.0f, hover_fill(), ui::Stroke{});
      p.text(seg.center(), location_label(i), ui::proportional_font(14.0f),
             chosen ? primary_text_color() : secondary_text_color());
    }
    y = ctop + 35.0f + 12.0f;
    plan_section_label(p, il, y, "Agent harness");
    harness_box = {{il, y}, {ir, y + 35.0f}};
    const std::span<const PlanChoiceRow> harnesses = harness_choices();
    // A stored value past the last row shows the last row's label instead of reading beyond the
    // list.
    const std::size_t harness = std::min<std::size_t>(s.orchestration.harness, harnesses.size() - 1);
    if (plan_dropdown(p, harness_box, harnesses[harness].label, "plan_orch_harness", salt)) {
      // Opening one list closes the other, here and at the model dropdown, so these clicks leave
      // at most one open.
      panel.model_list_open = false;
      panel.harness_list_open = !panel.harness_list_open;
    }
    y += 35.0f + 12.0f;
    plan_section_label(p, il, y, "Base model");
    model_box = {{il, y}, {ir, y + 35.0f}};
    if (plan_dropdown(p, model_box, base_model_label(s), "plan_orch_model", salt)) {
      panel.harness_list_open = false;
      panel.model_list_open = !panel.model_list_open;
    }
    y += 35.0f + 10.0f;
    y += text_at(p, il, y, "The primary model all agents will use.", ui::proportional_font(12.0f),
                 secondary_text_color());
  }
  y += 13.0f;
  dl->ChannelsSetCurrent(0);
  // Painted last but into channel 0, now that y is the real bottom, so the content stays on top.
  p.rect({{x0 + 15.0f, top}, {x1 - 16.0f, y}}, 6.0f, card_fill(), ui::Stroke{1.0f, teal()});
  dl->ChannelsMerge();

  if (panel.details_open && panel.harness_list_open) {
    const ChoiceOutcome o = plan_choice_list(harness_box, "plan_orch_harness_list", salt, harness_choices(),
                                             s.orchestration.harness);
    if (o.kind == ChoiceOutcome::Kind::Chosen) s.orchestration.harness = static_cast<std::uint8_t>(o.row);
    // Both a choice and a dismissal close the list.
    if (o.kind != ChoiceOutcome::Kind::Open) panel.harness_list_open = false;
  }
  if (panel.details_open && panel.model_list_open) {
    static std::string first;
    const std::string_view own = conversation_model_label(s);
    first.assign("Same as this conversation (").append(own).append(")");
    thread_local std::vector<PlanChoiceRow> rows;
    rows.clear();
    rows.push_back({first});
    // Row 0 means following the conversation, so catalogue entry i sits at row i + 1: choosing row
    // 3 stores the id of MODEL_SPECS[2]. Without a stored id, or with one not in the catalogue,
    // row 0 is marked.
    std::size_t current = 0;
    for (std::size_t i = 0; i < MODEL_SPECS.size(); ++i) {
      rows.push_back({MODEL_SPECS[i].label});
      if (s.orchestration.base_model && MODEL_SPECS[i].id == *s.orchestration.base_model) current = i + 1;
    }
    const ChoiceOutcome o = plan_choice_list(model_box, "plan_orch_model_list", salt, rows, current);
    if (o.kind == ChoiceOutcome::Kind::Chosen) {
      // Cleared, not set to the present model, so the agents' model keeps following the
      // conversation's when that changes.
      if (o.row == 0) s.orchestration.base_model.reset();
      else s.orchestration.base_model = std::string(MODEL_SPECS[o.row - 1].id);
    }
    if (o.kind != ChoiceOutcome::Kind::Open) panel.model_list_open = false;
  }
  // The bottom of the box; an open list hangs over what follows and is not counted.
  return y;
}

}  // namespace drav::agent
