// A block of tool calls: single cards that fold open on their output, and one compact list
// for a run of plain reads.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>

#include "agent/agent_session.h"
#include "agent/ui/connector_cards/connector_card.h"
#include "agent/ui/helpers/card_chrome.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/ui_memory.h"
#include "agent/ui/transcript/card_frame.h"
#include "agent/ui/transcript/transcript.h"
#include "agent/ui/transcript/transcript_rules.h"
#include "agent/ui/helpers/transcript_widgets.h"
#include "drav/core/unicode.h"
#include "settings/settings_store.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace {

// The connector card gets the first chance, and when it reports that it drew something the plain
// output is skipped. has_card() has to be tested first, because the call beside it dereferences
// row.card twice.
void draw_tool_output(float opacity, std::uint32_t card_id, const ToolRow& row, TranscriptRequests& out) {
  OpacityScope o(opacity);
  if (row.has_card() && cards::draw_connector_card(sub_id(card_id, "connector"), **row.card)) return;
  ImGui::Dummy(ImVec2(0, 6));
  if (draw_output_tail(card_id, row.output, row.running ? 8 : 6))
    out.select_text = shell_select_text_request(row.title, row.detail, row.output);
}

// Both ids come from the session salt and the row's index, so the fold state stays with its call
// from frame to frame. The header is submitted as an invisible button first and painted over its
// rectangle afterwards.
void draw_single_tool(const ToolRow& row, std::uint64_t salt, bool new_item, TranscriptRequests& out) {
  CardFrame frame(transcript_id("tool_frame", salt, row.index), card_frame_style(FrameKind::Tool));
  const std::uint32_t id = transcript_id("tool_card", salt, row.index);
  const bool expandable = !core::trim(row.output).empty() || row.has_card();
  ImGui::PushID(static_cast<int>(id));
  // Hover and rectangle are asked of the last submitted item, so both are read before anything
  // else is submitted.
  const bool clicked = ImGui::InvisibleButton("header", ImVec2(frame.content_width(), 24.0f));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  const ui::Rect header = ui::last_item_rect();
  // A row without output or card keeps these values: closed, with no chevron and no body.
  bool open = false;
  float chevron = 0;
  if (expandable) {
    // A failed call's body says why: it stays open until the user folds it.
    open = collapsible_open_state(id, !row.running && !row.failed, new_item, clicked, 2);
    auto p = faded_painter();
    paint_hover_wash(p, sub_id(id, "wash"),
                     {{header.min.x - 6, header.min.y - 3}, {header.max.x + 6, header.max.y + 3}}, hovered,
                     ui::themed(ui::rgb(221, 223, 227), ui::rgb(42, 42, 42)));
    chevron = ui::animate_bool(sub_id(id, "chevron"), open, 0.16f);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  CardHeader h;
  h.rect = header;
  // A running call gets no icon text; h.running tells the header about that state instead.
  h.icon_text = row.running ? std::string_view() : row.icon;
  h.icon_colour = row.colour;
  h.tool_name = row.title;
  h.detail = row.detail;
  h.open_fraction = chevron;
  h.running = row.running;
  h.chevron_mode = expandable ? 1 : 0;
  // The buffer belongs to the whole function, so status text written into it is still there when
  // the header is drawn below.
  std::array<char, 24> status_buf{};
  h.status = job_card_status(row, status_buf);
  h.status_colour = row.colour;
  h.job_running = row.job_running;
  {
    auto p = faded_painter();
    const settings::SettingsSnapshot snap = settings::settings_snapshot();
    draw_card_header(p, h, current_input_time(), snap ? snap->font_size : 15.0f);
  }
  if (expandable)
    fold_body(id, open, [&](float opacity) { draw_tool_output(opacity, id, row, out); });
}

// Expects at least one row, since the frame id, icon and colour come from the front one. Three
// rows take 3 * 22 + 2 = 68 px.
void draw_tool_group(std::span<const ToolRow> rows, std::uint64_t salt) {
  CardFrame frame(transcript_id("tool_group", salt, rows.front().index), card_frame_style(FrameKind::Tool));
  const float width = frame.content_width();
  const float n = static_cast<float>(rows.size());
  ImGui::Dummy(ImVec2(width, n * 22.0f + 2.0f));
  const ui::Rect list = ui::last_item_rect();
  auto p = faded_painter();
  p.text({list.min.x + 10, list.center().y}, rows.front().icon, ui::proportional_font(13.0f), rows.front().colour);
  const ui::FontId font = agent_text_size();
  // The text starts 29 px in and leaves 8 px at the right: a width of 300 gives 263.
  const float max_w = std::max(width - 37.0f, 24.0f);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string_view shown = remembered_cut(CutKind::Middle, rows[k].detail, font, max_w);
    const float w = ui::text_width(shown, font);
    // The painter centres text on its point, hence the half width. Row 1 has its middle at 1 + 1.5
    // * 22 = 34 px below the top.
    p.text({list.min.x + 29 + w / 2, list.min.y + 1 + (static_cast<float>(k) + 0.5f) * 22.0f}, shown, font,
           ui::strong_text_color());
  }
}

}  // namespace

// Covers the items from start up to but not including end. The two vectors are kept per thread and
// refilled on each call, which saves allocating them every frame.
void draw_tool_card(AgentSession& s, std::size_t start, std::size_t end, TranscriptRequests& out) {
  static thread_local std::vector<ToolRow> rows;
  static thread_local std::vector<ToolRun> runs;
  tool_rows(s.items, start, end, rows);
  if (rows.empty()) return;
  const std::optional<std::uint64_t> base = fade_baseline_index(s.session_key, s.created);
  // The last item decides for the whole block: with a baseline of 6, items 4 to 6 (end 7) count as
  // new. Without a baseline nothing does.
  const bool new_item = base && end - 1 >= *base;
  tool_runs(rows, runs);
  for (const ToolRun& run : runs) {
    // A run is half open too: first 2 and end 5 hand over rows 2, 3 and 4.
    if (run.group) draw_tool_group(std::span<const ToolRow>(rows).subspan(run.first, run.end - run.first), s.session_key);
    else draw_single_tool(rows[run.first], s.session_key, new_item, out);
  }
}

}  // namespace drav::agent
