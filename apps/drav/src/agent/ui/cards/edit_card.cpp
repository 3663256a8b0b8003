/*
 * Draws the lines an edit adds and removes, as a preview before approval and as a short diff for a
 * written file. The preview stacks count pills and a caption over a framed list that scrolls on
 * its own and lays out just the rows in view. The written-file diff has no scrolling: it stops at
 * a fixed number of rows and adds a note about the rest. Both share the row height, font and
 * colours defined at the top, and both reserve a row's space before deciding whether to paint it.
 */
#include "agent/ui/cards/edit_card.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "agent/convo/chat_item.h"
#include "agent/relay_client/tools/edit_preview.h"
#include "agent/ui/cards/card_parts.h"
#include "agent/ui/helpers/text_fit.h"
#include "drav/core/utf8.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace cp = card_parts;

namespace {

// The row height plus the style's vertical spacing is the step between rows. The list height, the
// scroll range and the frame all rest on it, so a row drawn at another height would put them out
// of line.
constexpr float kRowHeight = 16.0f;
constexpr float kMaxListHeight = 288.0f;

ui::FontId row_font() { return ui::monospace_font(10.5f); }
ui::Rgba added_bg() { return ui::themed(ui::rgb(223, 245, 230), ui::rgb(14, 43, 28)); }
ui::Rgba removed_bg() { return ui::themed(ui::rgb(251, 227, 229), ui::rgb(51, 20, 22)); }
ui::Rgba added_text() { return ui::themed(ui::rgb(19, 112, 60), ui::rgb(159, 226, 181)); }
ui::Rgba removed_text() { return ui::themed(ui::rgb(176, 43, 50), ui::rgb(232, 160, 164)); }

// A line of code as one row: tabs become four spaces, stray line breaks a space; the other
// white space stays as it is.
void append_code_line(std::string& out, std::string_view line) {
  // Works on bytes, which leaves UTF-8 sequences whole because their bytes never equal these ASCII
  // characters. A "\r\n" pair becomes two spaces.
  for (char c : line) {
    if (c == '\t') out.append(4, ' ');
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
}

bool visible(ui::Rect r) { return ImGui::IsRectVisible(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y)); }

}  // namespace

void draw_count_pill(std::string_view text, ui::Rgba fill, ui::Rgba text_colour) {
  const ui::FontId font = ui::monospace_font(11.5f);
  const ui::Rect r = cp::take_rect(ui::text_width(text, font) + 14.0f, 20.0f);
  auto p = ui::window_painter();
  p.rect(r, 6.0f, fill, ui::Stroke{});
  p.text(r.center(), text, font, text_colour);
}

void draw_edit_preview_header(const relay::EditPreview& preview) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, ImGui::GetStyle().ItemSpacing.y));
  draw_count_pill(count_pill_text(false, preview.added), ui::themed(ui::rgb(205, 238, 216), ui::rgb(20, 54, 32)),
                  ui::themed(ui::rgb(13, 107, 56), ui::rgb(88, 214, 141)));
  // The added pill shows even for a count of 0, while the removed pill is left out at 0.
  if (preview.removed != 0) {
    ImGui::SameLine();
    draw_count_pill(count_pill_text(true, preview.removed), ui::themed(ui::rgb(248, 215, 218), ui::rgb(56, 22, 24)),
                    ui::themed(ui::rgb(176, 43, 50), ui::rgb(232, 138, 142)));
  }
  ImGui::SameLine();
  const ui::FontId font = ui::proportional_font(11.0f);
  const std::string_view caption = edit_preview_caption(!preview.rows.empty(), preview.is_new);
  const ui::Rect r = cp::take_rect(ui::text_width(caption, font), 20.0f);
  auto p = ui::window_painter();
  cp::text_left(p, r.min.x, r.center().y, caption, font, cp::muted());
  ImGui::PopStyleVar();
}

void draw_diff_rows(std::span<const relay::PreviewRow> rows, std::size_t first, std::size_t end) {
  const ui::FontId font = row_font();
  const float m = ui::text_width("M", font);
  const float width = ImGui::GetContentRegionAvail().x;
  std::string shown;
  // The second test clamps `end`, so a range past the last row draws fewer rows instead of reading
  // out of bounds.
  for (std::size_t i = first; i < end && i < rows.size(); ++i) {
    const relay::PreviewRow& row = rows[i];
    const ui::Rect r = cp::take_rect(width, kRowHeight);
    // The row's space is already taken at this point, so skipping the paint does not move the rows
    // below it.
    if (!visible(r)) continue;
    auto p = ui::window_painter();
    // Kind 2 is an added row and 3 or more a removed one. Kind 0 is drawn muted, further left and
    // without a marker; what remains is context, indented by two spaces to line up with the signs.
    const bool added = row.kind == 2;
    const bool removed = row.kind >= 3;
    if (added) p.rect(r, 0.0f, added_bg(), ui::Stroke{});
    if (removed) p.rect(r, 0.0f, removed_bg(), ui::Stroke{});
    const float cy = r.center().y;
    if (row.line) {
      char digits[16];
      const int n = std::snprintf(digits, sizeof digits, "%u", unsigned(*row.line));
      const std::string_view d(digits, std::size_t(std::max(n, 0)));
      const float w = ui::text_width(d, font);
      // Right-aligns the number so that its last digit ends at 34, leaving 6 points before the
      // code at 40.
      cp::text_left(p, r.min.x + 34.0f - w, cy, d, font, cp::muted());
    }
    float x = r.min.x + 40.0f;
    ui::Rgba colour = ui::themed(ui::rgb(23, 24, 27), ui::rgb(230, 230, 230));
    shown.clear();
    if (row.kind == 0) {
      x = r.min.x + 12.0f;
      colour = cp::muted();
    } else {
      shown = added ? "+ " : removed ? "- " : "  ";
      if (added) colour = added_text();
      if (removed) colour = removed_text();
    }
    shown += row.text;
    // The sign counts towards the room. With the row's right edge at 400, x at 40 and an M 6 wide,
    // (400 − 40 − 10) / 6 gives 58, so a longer row keeps 57 characters and the ellipsis.
    cp::text_left(p, x, cy, fit_diff_row_text(shown, diff_row_room(r.max.x, x, m)), font, colour);
  }
}

RowRange draw_edit_preview_rows(std::uint32_t id, std::span<const relay::PreviewRow> rows) {
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float step = kRowHeight + spacing;
  // There is no gap after the last row: with a spacing of 4, 10 rows take 10 × 20 − 4 = 196
  // points. The empty case is separate because the formula would give a negative height.
  const float total = rows.empty() ? 0.0f : float(rows.size()) * step - spacing;
  const float width = ImGui::GetContentRegionAvail().x;
  RowRange range;
  if (ImGui::BeginChild(ImGuiID(cp::sub_id(id, "rows")), ImVec2(width, std::min(total, kMaxListHeight)),
                        ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground)) {
    const float top = ImGui::GetScrollY();
    range = visible_row_range(top, top + ImGui::GetWindowHeight(), step, rows.size());
    // Jumps over the rows above the range without laying them out; row i has to start at i × step
    // for this to hold.
    ImGui::SetCursorPosY(float(range.first) * step);
    draw_diff_rows(rows, range.first, range.end);
    // The whole list's height, so the scroll bar matches it.
    ImGui::SetCursorPosY(std::max(total - 1.0f, 0.0f));
    // Starting at total − 1 and 1 high, this item ends the content at exactly `total`, though just
    // a few rows were laid out.
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
  }
  // ImGui wants EndChild even when BeginChild returned false; the returned range is then empty.
  ImGui::EndChild();
  return range;
}

void draw_edit_write_preview(std::uint32_t id, const relay::EditPreview& preview) {
  cp::space(6.0f);
  draw_edit_preview_header(preview);
  if (preview.rows.empty()) return;
  cp::space(4.0f);
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // Has to equal the child's height in `draw_edit_preview_rows`, or the frame would not fit the
  // list. The 12 points added below are 6 above the list and 6 under it.
  const float list_h = std::min(float(preview.rows.size()) * (kRowHeight + spacing) - spacing, kMaxListHeight);
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect frame{{at.x, at.y}, {at.x + width, at.y + list_h + 12.0f}};
  // Painted before the rows so that it lies behind them.
  ui::window_painter().rect(frame, 8.0f, ui::themed(ui::rgb(247, 248, 250), ui::rgb(14, 14, 14)), ui::Stroke{});
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 6.0f));
  draw_edit_preview_rows(id, preview.rows);
  // This comes to at.y + 6, the top of the list again. Taking list_h + 6 from there ends the
  // layout at the frame's bottom edge, whatever cursor position the child left behind.
  ImGui::SetCursorScreenPos(ImVec2(at.x, frame.max.y - list_h - 6.0f));
  cp::take_rect(width, list_h + 6.0f);
  if (preview.omitted != 0) {
    cp::space(3.0f);
    cp::label(hidden_lines_note(preview.omitted), ui::proportional_font(10.5f), cp::muted());
  }
}

void draw_write_diff(float opacity, ui::Rect header, std::span<const DiffLine> lines) {
  auto p = cp::faded_painter(opacity);
  p.line({header.min.x, header.max.y}, {header.max.x, header.max.y},
         ui::Stroke{1.0f, ui::themed(ui::rgb(216, 217, 220), ui::rgb(30, 30, 30))});
  cp::space(4.0f);
  const ui::FontId font = row_font();
  const float width = ImGui::GetContentRegionAvail().x;
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < kWriteDiffRows; ++i) {
    const DiffLine& line = lines[i];
    const ui::Rect r = cp::take_rect(width, kRowHeight);
    if (!visible(r)) continue;
    const bool added = line.op == 1;
    // Any `op` other than 1 and −1 is drawn as a muted context line.
    const bool removed = line.op == -1;
    if (added) p.rect(r, 0.0f, added_bg(), ui::Stroke{});
    if (removed) p.rect(r, 0.0f, removed_bg(), ui::Stroke{});
    text = added ? "+ " : removed ? "- " : "  ";
    // The 160-character limit applies before tabs are widened, so the text can still grow; the cut
    // to the row's width follows.
    append_code_line(text, take_chars(line.text, kWriteDiffLineChars));
    // Cut at the end, never flattened: a code line keeps its indentation.
    const std::string_view shown = remembered_cut(CutKind::End, text, font, std::max(r.width() - 20.0f, 24.0f));
    cp::text_left(p, r.min.x + 12.0f, r.center().y, shown, font,
                  added ? added_text() : removed ? removed_text() : cp::muted());
  }
  // Gets the full line count, not the number drawn, since the note works out the remainder itself.
  if (auto note = write_diff_more_note(lines.size())) {
    const ui::FontId small = ui::monospace_font(10.0f);
    const ui::Rect r = cp::take_rect(12.0f + ui::text_width(*note, small), 14.0f);
    cp::text_left(p, r.min.x + 12.0f, r.center().y, *note, small, cp::muted());
  }
  cp::space(6.0f);
}

}  // namespace drav::agent
