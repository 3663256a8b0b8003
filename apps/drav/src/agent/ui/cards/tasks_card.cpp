// The agent's bookkeeping in the transcript: the tasks card and its rows, the "Write file"
// diff card, the rule note, and the saved-to-memory and worker-note rows.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "agent/convo/chat_item.h"
#include "agent/state/transcript_requests.h"
#include "agent/ui/cards/card_parts.h"
#include "agent/ui/cards/decision_cards.h"
#include "agent/ui/cards/edit_card.h"
#include "agent/ui/cards/tasks_card.h"
#include "agent/ui/helpers/card_chrome.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "drav/ui/area.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace cp = card_parts;

namespace {

void paint_list_icon(ui::Painter& p, float x, float cy) {
  const ui::Rgba c = cp::strong();
  for (float dy : {-4.5f, 0.0f, 4.5f}) {
    p.circle({x, cy + dy}, 1.1f, c, ui::Stroke{});
    p.line({x + 3.5f, cy + dy}, {x + 11.0f, cy + dy}, ui::Stroke{1.3f, c});
  }
}

// Points right when closed (t = 0), down when open (t = 1).
void paint_turning_chevron(ui::Painter& p, ui::Vec2 c, float t) {
  // A quarter turn spread over t. Screen y grows downwards, so a positive angle turns clockwise:
  // the tip moves from (1.98, 0) at t = 0 to (0, 1.98) at t = 1.
  const float a = t * std::numbers::pi_v<float> / 2.0f;
  const float cs = std::cos(a), sn = std::sin(a);
  const auto turn = [&](float x, float y) { return ui::Vec2{c.x + x * cs - y * sn, c.y + x * sn + y * cs}; };
  const ui::Stroke s{1.6f, cp::strong()};
  const ui::Vec2 tip = turn(1.98f, 0.0f);
  p.line(turn(-1.98f, -3.6f), tip, s);
  p.line(turn(-1.98f, 3.6f), tip, s);
}

// A clickable one-line label; true when clicked.
bool click_label(std::string_view text, ui::FontId font, ui::Rgba colour) {
  // The label claims its space by hand and is painted centred in it. Its height is 1.25 times the
  // font size, so 10.5 points give about 13.1.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect r{{at.x, at.y}, {at.x + ui::text_width(text, font), at.y + font.size * 1.25f}};
  ImGui::ItemSize(ImVec2(r.width(), r.height()));
  // The id comes from the text and the current id stack, so two labels with the same text need
  // different ids pushed around them.
  const bool clicked = cp::sense(ImGui::GetID(text.data(), text.data() + text.size()), r).clicked;
  ui::window_painter().text(r.center(), text, font, colour);
  return clicked;
}

// Used both for the height of a row and for painting its lines; the two must agree or the text
// would spill out of its row.
constexpr float kTaskLineHeight = 16.0f;

}  // namespace

void draw_task_rows(std::span<const TaskEntry> tasks, float opacity) {
  auto p = cp::faded_painter(opacity);
  cp::space(6.0f);
  const ui::FontId font = ui::proportional_font(13.0f);
  const float width = ImGui::GetContentRegionAvail().x;
  // Text starts 41 points in and ends 16 before the right edge, which makes the 57. The floor of
  // 24 keeps the wrap width positive in a tiny card.
  const float wrap = std::max(width - 57.0f, 24.0f);
  for (const TaskEntry& task : tasks) {
    const bool done = task.state == kTaskDone;
    const ui::Rgba text_colour = done ? cp::muted() : cp::strong();
    const int lines = cp::wrapped_line_count(task.text, font, wrap);
    // A task with empty text still gets one line. One line gives 27.7 points and three give 59.7,
    // with 5.85 above and 5.85 below the text.
    const ui::Rect row = cp::take_rect(width, float(std::max(lines, 1)) * kTaskLineHeight + 11.7f);
    // Space is claimed first, so rows out of view keep the list's height while their painting is
    // skipped.
    if (!ImGui::IsRectVisible(ImVec2(row.min.x, row.min.y), ImVec2(row.max.x, row.max.y))) continue;
    // The marker stays beside the first line even when the text wraps: that line's middle is at
    // 5.85 + 8 = 13.85, and the marker sits half a point lower.
    const ui::Vec2 c{row.min.x + 22.7f, row.min.y + 14.35f};
    if (task.state == kTaskPending) {
      p.circle(c, 3.65f, ui::kNoFill, ui::Stroke{1.0f, ui::themed(ui::rgb(196, 198, 204), ui::rgb(53, 53, 53))});
    } else if (task.state == kTaskInProgress) {
      p.rect({{c.x - 3.65f, c.y - 3.65f}, {c.x + 3.65f, c.y + 3.65f}}, 1.2f,
             ui::themed(ui::rgb(142, 145, 152), ui::rgb(105, 105, 105)), ui::Stroke{});
    } else {
      // Any state other than pending and in progress ends up here and gets the tick.
      const std::array<ui::Vec2, 3> pts{ui::Vec2{c.x - 3.6f, c.y + 0.3f}, ui::Vec2{c.x - 1.0f, c.y + 3.0f},
                                        ui::Vec2{c.x + 4.2f, c.y - 3.2f}};
      p.polyline(pts, false, ui::Stroke{1.6f, cp::success()});
    }
    // The text colour carries the area's opacity and the fold's itself, multiplied together, so
    // the words fade along with the markers.
    cp::paint_wrapped_lines({row.min.x + 41.0f, row.min.y + 5.85f}, task.text, font,
                            text_colour.faded(ui::current_area_opacity() * opacity), wrap, kTaskLineHeight);
  }
  cp::space(8.0f);
}

// The click is taken before the open state is worked out, and the header is painted after both, so
// the chevron starts to move in the frame of the click. The body is drawn through the fold, below
// the header.
void draw_tasks_card(std::uint64_t salt, std::size_t index, std::span<const TaskEntry> tasks, bool new_item,
                     ui::Rgba header_colour, float width) {
  width = card_width(width);
  const std::uint32_t id = cp::item_id("tasks_card", salt, index);
  // all_of is true for an empty list, so emptiness is tested first; a card without tasks does not
  // count as settled.
  const bool settled =
      !tasks.empty() && std::all_of(tasks.begin(), tasks.end(), [](const TaskEntry& t) { return t.state == kTaskDone; });
  // Without vertical spacing the body joins the header with no gap; this has to stay pushed until
  // the group is closed.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  ImGui::BeginGroup();
  const ui::Rect header = cp::take_rect(width, 35.0f);
  const cp::Sense s = cp::sense(id, header);
  const bool open = collapsible_open_state(id, settled, new_item, s.clicked, 2);
  const float t = ui::animate_bool(cp::sub_id(id, "chevron"), open, 0.16f);
  // The bottom corners straighten as the card unfolds: radius 8 when closed, 4 halfway and 0 when
  // open, where the body continues.
  cp::rounded_rect(header, 8.0f, (1.0f - t) * 8.0f,
                   s.hovered ? ui::themed(ui::rgb(245, 245, 246), ui::rgb(5, 5, 5)) : header_colour);
  auto p = ui::window_painter();
  const float cy = header.center().y;
  paint_list_icon(p, header.min.x + 17.0f, cy);
  cp::text_left(p, header.min.x + 39.0f, cy, "Tasks", ui::proportional_font(13.0f), cp::strong());
  paint_turning_chevron(p, {header.max.x - 18.0f, cy}, t);
  cp::fold_body(cp::sub_id(id, "fold"), open, [&] { draw_task_rows(tasks, 1.0f); });
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

void draw_diff_card(std::string_view path, std::uint32_t adds, std::uint32_t dels, std::uint64_t salt, bool new_item,
                    std::span<const DiffLine> lines, float width) {
  width = card_width(width);
  // The id mixes the path with both counts and the salt, so another write to the same path with
  // other counts folds on its own. Three 64-bit values have no padding, so hashing their raw bytes
  // is repeatable.
  const std::array<std::uint64_t, 3> parts{adds, dels, salt};
  const std::uint32_t id = ImHashData(parts.data(), sizeof parts, ImHashStr(path.data(), path.size()));
  ImGui::BeginGroup();
  const ui::Rect header = cp::take_rect(width, 24.0f);
  const cp::Sense s = cp::sense(id, header);
  const bool open = collapsible_open_state(id, true, new_item, s.clicked, 2);
  auto p = ui::window_painter();
  // The wash reaches 6 points beyond the header at the sides and 3 above and below. It is painted
  // first so that the header's text lies on top.
  paint_hover_wash(p, cp::sub_id(id, "wash"),
                   {{header.min.x - 6.0f, header.min.y - 3.0f}, {header.max.x + 6.0f, header.max.y + 3.0f}}, s.hovered,
                   cp::hover_wash());
  const float t = ui::animate_bool(cp::sub_id(id, "chevron"), open, 0.16f);
  CardHeader h;
  h.rect = header;
  h.icon_text = "\xE2\x9C\x93";
  h.icon_colour = cp::success();
  h.tool_name = "Write file";
  h.detail = path;
  h.adds = adds;
  h.dels = dels;
  h.open_fraction = t;
  h.chevron_mode = 1;
  draw_card_header(h);
  cp::fold_body(cp::sub_id(id, "fold"), open, [&] { draw_write_diff(1.0f, header, lines); });
  ImGui::EndGroup();
}

// Lists the settled rules and then the proposed ones. A click changes neither list; it leaves one
// edit in out.settled_edit, and a later click in the same frame would replace it.
void draw_settled_rules_note(std::span<const RuleLine> settled, std::span<const RuleLine> proposed,
                             TranscriptRequests& out, float) {
  const ui::FontId text_font = ui::proportional_font(11.0f);
  const ui::FontId small = ui::proportional_font(10.5f);
  ImGui::BeginGroup();
  ImGui::PushID("rule_note");
  cp::label("Settled \xE2\x80\x94 checked before every change", small, cp::muted());
  cp::space(3.0f);
  for (std::size_t i = 0; i < settled.size(); ++i) {
    // The crosses share one text and so would share one id; the row number keeps them apart.
    ImGui::PushID(int(i));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
    cp::label("\xE2\x97\x88", text_font, cp::link());
    ImGui::SameLine();
    cp::label(settled[i].text, text_font, cp::strong());
    ImGui::SameLine(0.0f, 6.0f);
    // The edit carries the rule's key and an empty text, whereas keeping a proposal sends the key
    // with its wording.
    if (click_label("\xE2\x9C\x95", small, cp::muted())) out.settled_edit = TranscriptRequests::SettledEdit{settled[i].key, {}};
    ImGui::PopStyleVar();
    ImGui::PopID();
  }
  for (std::size_t i = 0; i < proposed.size(); ++i) {
    // Numbering goes on after the settled rules: with 3 of them the first proposal gets 3, so no
    // id is used twice.
    ImGui::PushID(int(settled.size() + i));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
    cp::label("\xE2\x98\x90", text_font, cp::muted());
    ImGui::SameLine();
    cp::label(proposed[i].text, text_font, cp::muted());
    ImGui::SameLine(0.0f, 6.0f);
    if (click_label("Keep this rule", small, cp::link()))
      out.settled_edit = TranscriptRequests::SettledEdit{proposed[i].key, proposed[i].text};
    ImGui::SameLine();
    if (click_label("\xE2\x9C\x95", small, cp::muted())) out.settled_edit = TranscriptRequests::SettledEdit{proposed[i].key, {}};
    ImGui::PopStyleVar();
    ImGui::PopID();
  }
  ImGui::PopID();
  ImGui::EndGroup();
}

void draw_saved_to_memory_row(std::uint32_t count, float) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
  // The indent is set for the next item, the mark; the count follows on the same line and needs
  // none.
  cp::indent_next(18.0f);
  cp::label("\xE2\x97\x88", ui::proportional_font(11.0f), cp::link());
  ImGui::SameLine();
  // A 32-bit count has at most 10 digits and the words add 16, so 48 bytes leave room to spare.
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%u saved to memory", unsigned(count));
  cp::label(std::string_view(text, std::size_t(std::max(n, 0))), ui::proportional_font(10.5f), cp::muted());
  ImGui::PopStyleVar();
}

// One label in the caller's colour, set 48 points in; the width is left unnamed because the text
// is not fitted to it.
void draw_usage_detail_row(std::string_view text, ui::Rgba colour, float) {
  cp::indent_next(48.0f);
  cp::label(text, ui::proportional_font(10.5f), colour);
}

}  // namespace drav::agent
