// Drawing of the workers strip: chips of an orchestration and the hover card of a worker.
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>

#include "app/sidebar/fleet.h"
#include "app/window/frame_helpers.h"
#include "app/chrome/panel_parts.h"
#include "drav/ui/fonts.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"

namespace drav::app {

using ui::Rgba;
using ui::rgb;
using ui::themed;
using ui::Vec2;

// The model is left out when empty or "auto" and the tokens when zero, so a row with neither reads
// just "harness x".
std::string worker_card_meta_line(const WorkerRow& row) {
  std::string s = "harness " + row.harness;
  if (!row.model.empty() && row.model != "auto") s += " · " + row.model;
  if (row.tokens != 0) s += " · " + compact_count(row.tokens) + " tokens";
  return s;
}

namespace {

}  // namespace

namespace {

Rgba strip_bg() { return themed(rgb(0xF0, 0xF1, 0xF2), rgb(0x05, 0x05, 0x05)); }

// An empty border means the chip is drawn without an outline. The fill is also handed to
// worker_chip_contents, which rings the status dot with it.
struct ChipColours {
  Rgba fill;
  std::optional<Rgba> border;
};
// The lead test comes first, so a lead chip looks the same whether focused or not. Among the
// others, the fill of a focused chip is the border of an unfocused one.
ChipColours chip_colours(const WorkerRow& row, bool focused) {
  if (row.lead) return {themed(rgb(0x17, 0x18, 0x1B), rgb(0xEA, 0xEA, 0xEA)), std::nullopt};
  if (focused) return {ui::chip_fill_color(), ui::control_border_color()};
  return {themed(rgb(0xED, 0xED, 0xEF), rgb(0x11, 0x11, 0x11)), ui::chip_fill_color()};
}

// Width of the chip's contents.
float chip_contents_width(const WorkerRow& row) {
  // These widths must agree with the offsets in worker_chip_contents: 14 for the star plus a gap
  // of 6 puts the text at x + 20. The click area and the start of the next chip are both derived
  // from the result.
  if (row.lead) return 14.0f + 6.0f + ui::text_width("Orchestrator", ui::proportional_font(12.0f));
  // An 18 wide avatar and a gap of 6 give the x + 24 at which the name is painted. The name is
  // measured through chip_name, the same text that is drawn.
  float w = 18.0f + 6.0f + ui::text_width(chip_name(row.name), ui::proportional_font(12.0f));
  if (row.previous_session) w += 6.0f + ui::text_width("· previous session", ui::proportional_font(10.0f));
  return w;
}

// x is the left edge of the contents, already inside the chip's padding, and cy is the vertical
// middle. fill must be the colour the chip was painted with.
void worker_chip_contents(ui::Painter& p, float x, float cy, const WorkerRow& row, Rgba fill, bool focused) {
  if (row.lead) {
    const Rgba c = themed(rgb(0xFF, 0xFF, 0xFF), rgb(0x14, 0x14, 0x15));
    paint_agent_star(p, Vec2{x + 7.0f, cy}, 5.0f, c);
    paint_text_left(p, x + 20.0f, cy, "Orchestrator", ui::proportional_font(12.0f), c);
    return;
  }
  const Vec2 ac{x + 9.0f, cy};
  p.circle(ac, 9.0f, avatar_colour(avatar_colour_index(row.name)), ui::Stroke{});
  p.text(ac, avatar_initial(row.name), ui::bold_font(10.0f), themed(rgb(0xFF, 0xFF, 0xFF), rgb(0x14, 0x14, 0x15)));
  // The avatar's box ends at x + 18 and cy + 9; moving 2 in from that corner centres the dot at x
  // + 16, cy + 7, overlapping the avatar's lower right edge.
  const Vec2 dot{x + 18.0f - 2.0f, cy + 9.0f - 2.0f};
  // Outlining the dot in the chip's fill makes it look cut out of the avatar, so it must be
  // painted after the avatar.
  p.circle(dot, 4.5f, worker_status_colour(row), ui::Stroke{1.5f, fill});
  // The tick lies on top of the dot and is withheld from rows of a previous session, even when
  // their state is 1.
  if (row.state == 1 && !row.previous_session) {
    const std::array<Vec2, 3> tick{Vec2{dot.x - 2.0f, dot.y + 0.2f}, Vec2{dot.x - 0.6f, dot.y + 1.6f},
                                   Vec2{dot.x + 2.2f, dot.y - 1.6f}};
    p.polyline(tick, false, ui::Stroke{1.3f, themed(rgb(0xDF, 0xF5, 0xE6), rgb(0x0C, 0x24, 0x14))});
  }
  const std::string name = chip_name(row.name);
  const float nx = x + 24.0f;
  paint_text_left(p, nx, cy, name, ui::proportional_font(12.0f),
            focused ? ui::strong_text_color() : themed(rgb(0x4A, 0x4C, 0x52), rgb(0xB8, 0xB8, 0xB8)));
  // The suffix starts where the name ends plus 6, the same sum chip_contents_width makes. Changing
  // a font or gap in one place only would misalign the text and the chip.
  if (row.previous_session)
    paint_text_left(p, nx + ui::text_width(name, ui::proportional_font(12.0f)) + 6.0f, cy, "· previous session",
              ui::proportional_font(10.0f), ui::muted_text_color());
}

// Must run between BeginTooltip and EndTooltip, since it lays out ordinary items in the current
// window.
void worker_detail_card(const WorkerRow& row) {
  // An item of no height keeps the card at least 430 wide, however short its text is.
  ImGui::Dummy(ImVec2(430.0f, 0.0f));
  auto line = [](const std::string& s, ui::FontId f, Rgba c, bool wrap) {
    ui::FontScope scope(f);
    ImGui::PushStyleColor(ImGuiCol_Text, c.packed());
    // The wrap position is in window coordinates, hence the cursor's x is added to the 430. The
    // pop below tests the same flag so that ImGui's stack stays balanced.
    if (wrap) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 430.0f);
    ImGui::TextUnformatted(s.c_str());
    if (wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  };
  // Header: dot, name, status word.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const Rgba sc = worker_status_colour(row);
  // Reserves a 10 by 14 box for the dot, which is painted at its centre from the position saved
  // before this call moved the cursor.
  ImGui::Dummy(ImVec2(10.0f, 14.0f));
  ui::window_painter().circle(Vec2{pos.x + 5.0f, pos.y + 7.0f}, 4.0f, sc, ui::Stroke{});
  ImGui::SameLine(0.0f, 6.0f);
  line(row.name, ui::proportional_font(12.0f), ui::strong_text_color(), false);
  ImGui::SameLine(0.0f, 6.0f);
  line(worker_status_word(row), ui::proportional_font(11.0f), sc, false);
  line(worker_card_meta_line(row), ui::proportional_font(10.5f), ui::muted_text_color(), true);
  // The gap belongs to the branch, so a worker without a paragraph leaves no blank space; the task
  // block below does the same.
  if (auto para = worker_card_paragraph(row)) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    line(*para, ui::proportional_font(10.5f), themed(rgb(0x4A, 0x4C, 0x52), rgb(0xB8, 0xB8, 0xB8)), true);
  }
  if (!row.task.empty()) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    line("INITIAL QUERY", ui::proportional_font(9.0f), ui::muted_text_color(), false);
    line(worker_task_text(row.task), ui::monospace_font(10.0f), ui::strong_text_color(), true);
  }
}

}  // namespace

// Returns the outcome of the chip clicked in this frame, or nothing. Chips are placed in screen
// coordinates inside the current ImGui window, and the caller's cursor is put back at the end.
std::optional<WorkersPanelOutcome> draw_workers_panel(const ScreenRect& strip, const std::vector<WorkerRow>& rows,
                                                      std::uint64_t focused_pane) {
  std::optional<WorkersPanelOutcome> out;
  auto p = ui::window_painter();
  p.rect(ui::Rect{{strip.min_x, strip.min_y}, {strip.max_x, strip.max_y}}, 0.0f, strip_bg(), ui::Stroke{});
  // Half a pixel up from the bottom edge keeps the 1 px line inside the strip.
  p.line(Vec2{strip.min_x, strip.max_y - 0.5f}, Vec2{strip.max_x, strip.max_y - 0.5f},
         ui::Stroke{1.0f, ui::border_color()});
  const ImVec2 saved_cursor = ImGui::GetCursorScreenPos();
  ImGui::PushID("workers_panel");
  // ImGui's clip also limits mouse hits, so the cut-off part of a chip can't be hovered or
  // clicked. The strip doesn't scroll: chips past the right margin are still laid out but stay
  // clipped.
  ImGui::PushClipRect(ImVec2(strip.min_x + 10.0f, strip.min_y), ImVec2(strip.max_x - 10.0f, strip.max_y), true);
  p.push_clip(ui::Rect{{strip.min_x + 10.0f, strip.min_y}, {strip.max_x - 10.0f, strip.max_y}});
  const float cy = (strip.min_y + strip.max_y) * 0.5f;
  float x = strip.min_x + 10.0f;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const WorkerRow& row = rows[i];
    const bool focused = chip_focused(row, focused_pane);
    const float cw = chip_contents_width(row);
    const float h = 18.0f + 10.0f;
    // The 22 is 11 of padding on each side, and the 28 height with a radius of 14 gives round
    // ends. Contents 80 wide make a chip of 102, and the next one starts 108 further right.
    const ui::Rect chip{{x, cy - h * 0.5f}, {x + cw + 22.0f, cy + h * 0.5f}};
    const ChipColours col = chip_colours(row, focused);
    p.rect(chip, 14.0f, col.fill, col.border ? ui::Stroke{1.0f, *col.border} : ui::Stroke{});
    worker_chip_contents(p, x + 11.0f, cy, row, col.fill, focused);
    ImGui::SetCursorScreenPos(ImVec2(chip.min.x, chip.min.y));
    // The row index keeps the identical "##chip" ids apart. An id therefore follows the position
    // in the list, not the worker.
    ImGui::PushID(int(i));
    const bool clicked = ImGui::InvisibleButton("##chip", ImVec2(chip.width(), chip.height()));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      // The lead chip gets the hand cursor and can be clicked, but shows no card.
      if (!row.lead) {
        ImGui::BeginTooltip();
        worker_detail_card(row);
        ImGui::EndTooltip();
      }
    }
    if (clicked) out = worker_click_outcome(row);
    x = chip.max.x + 6.0f;
  }
  p.pop_clip();
  ImGui::PopClipRect();
  ImGui::PopID();
  // Each chip moved the layout cursor; without this, whatever the caller lays out next would
  // follow the last chip.
  ImGui::SetCursorScreenPos(saved_cursor);
  return out;
}

}  // namespace drav::app
