/*
 * Draws a block's output into the current ImGui window while laying out little more than the rows
 * in view. filter_block_lines picks the rows to show, turns their measured or estimated heights
 * into running offsets, searches those for the first row in view and draws from there until the
 * clip rectangle ends. Rows go to draw_line, or through draw_long_line in pieces when the line is
 * very long. Each drawn height goes back into the cache entry, so the next call works from real
 * heights. Skipped rows gather in an OffScreenSpacer, which must be flushed before the next item
 * is drawn or that item lands too high.
 */
#include "block_view/output_lines.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "block_view/block_list.h"
#include "block_view/select/rows.h"
#include "drav/core/utf8.h"
#include "drav/platform/opener.h"
#include "drav/ui/fonts.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"

namespace drav::block_view {

ui::LayoutJob output_line_job(const LineLayoutRequest& req) {
  ui::LayoutJob job;
  // A width of zero or less means no wrapping, which the job expresses as an infinite width.
  job.wrap_width = req.wrap_width > 0 ? req.wrap_width : INFINITY;
  ui::TextFormat f;
  f.font = ui::monospace_font(req.size);
  f.line_height = req.line_height;
  f.align_bottom = true;
  for (const auto& s : req.sections) {
    // One format object serves all sections, so each varying field is set on every pass, including
    // back to no fill and no stroke; otherwise one section's style would carry over to the next.
    f.color = s.color;
    f.background = s.background.value_or(ui::kNoFill);
    f.underline = s.underline > 0 ? ui::Stroke{s.underline, s.color} : ui::Stroke{};
    job.append(s.text, f);
  }
  // An empty line still lays out one row in the output font, not the toolkit's default.
  if (job.sections.empty()) {
    f.color = output_default_color();
    job.append("", f);
  }
  return job;
}

// The clip rectangle and the cursor are both in screen coordinates, so y can be compared with the
// clip edges directly.
OffScreenSpacer OffScreenSpacer::at_cursor() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  return OffScreenSpacer{window->ClipRect.Min.y, window->ClipRect.Max.y, ImGui::GetCursorScreenPos().y, 0};
}

// Moves the ImGui cursor past the skipped rows with one item. y stays as it is because skip() has
// already advanced it.
void OffScreenSpacer::flush() {
  if (pending <= 0) return;
  ImGui::Dummy(ImVec2(0, pending));
  pending = 0;
}

float estimate_line_height(std::string_view text, float char_advance, float wrap_width, float line_height) {
  const float chars = static_cast<float>(core::char_count(text));
  // The negated tests also send a NaN width or advance to the one-row answer.
  if (!(wrap_width > 0) || !(char_advance > 0) || chars * char_advance <= wrap_width) return line_height;
  // At least one character per row, so a width narrower than a character doesn't divide by zero.
  // With an advance of 8 and a width of 800, 250 characters give 100 per row and so 3 rows.
  const float per_row = std::max(1.0f, std::floor(wrap_width / char_advance));
  return std::ceil(chars / per_row) * line_height;
}

namespace {

template <class Line>
std::shared_ptr<const ui::Galley> lay_out(const Line& line, const OutputLink* link,
                                          const std::vector<ByteRange>& highlights, const OutputLineContext& ctx) {
  return ui::layout_text(output_line_job(layout_output_line(line, link, highlights, ctx.wrap_width, ctx.font_size)));
}

void truncation_notice(const shell::CommandBlock& block) {
  if (!block.truncated) return;
  ImGui::Dummy(ImVec2(0, 4));
  ui::FontScope small(ui::text_style_font(ui::TextStyle::Small));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::error_color().packed());
  ImGui::TextUnformatted(kTruncatedNotice.data(), kTruncatedNotice.data() + kTruncatedNotice.size());
  ImGui::PopStyleColor();
}

// Returns the row's height whether or not it was painted, since callers add it to their running
// position.
template <class Line>
float draw_line(const OutputLineContext& ctx, const Line& line, const std::vector<ByteRange>& highlights,
                std::uint64_t line_index, OutputSelection& selection, RowPiece piece) {
  auto galley = lay_out(line, nullptr, highlights, ctx);
  const float min_h = output_line_height(ctx.font_size);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size(galley->size().x, std::max(galley->size().y, min_h));
  // Space is reserved before the visibility test, so a hidden row still counts towards the scroll
  // height. The cursor moves here, which is why pos is read first.
  ImGui::ItemSize(size);
  const ui::Rect rect{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
  // An empty line has no width, so it is tested as one pixel wide and can't be taken for hidden on
  // that account.
  if (!ImGui::IsRectVisible(ImVec2(pos.x, pos.y), ImVec2(pos.x + std::max(size.x, 1.0f), pos.y + size.y)))
    return size.y;
  // The row senses the pointer across the whole output width, so a drag that starts beside a
  // short line selects from its end instead of landing on the card behind it.
  const float sense_w = std::isfinite(ctx.wrap_width) ? std::max(size.x, ctx.wrap_width) : size.x;
  const ui::Rect sense{rect.min, {pos.x + sense_w, rect.max.y}};
  const RowResponse resp = selectable_row(selection, ctx.block_id, line_index, sense, galley, piece);
  if (resp.hovered && !selection.dragging) {
    // Only the hovered line of the hovered block looks at the disk.
    const auto links = find_links_in_line(line.text, ctx.block_folder, ctx.allow_bare_names);
    const ImGuiIO& io = ImGui::GetIO();
    if (!links.empty() && ImGui::IsMousePosValid()) {
      // The pointer is made relative to the galley's origin. When no glyph lies under it, byte
      // becomes the text size, which the next test treats as no link.
      const auto ch = glyph_at_point(*galley, ui::Vec2{io.MousePos.x - pos.x, io.MousePos.y - pos.y});
      const std::size_t byte = ch ? galley->byte_of(static_cast<std::size_t>(*ch)) : line.text.size();
      if (const OutputLink* link = byte < line.text.size() ? link_at_offset(links, byte) : nullptr) {
        // The line is laid out again with the link coloured and underlined. The space reserved
        // from the first layout is kept.
        galley = lay_out(line, link, highlights, ctx);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (resp.clicked && io.KeyCtrl && !platform::external_open_disabled())
          platform::reveal_in_file_manager(link->path);
        ImGui::SetTooltip("%s", link_tooltip(*link).c_str());
      }
    }
  }
  // The selection goes into the draw list before the glyphs, so the text stays on top of it.
  paint_row_selection(selection, ctx.block_id, line_index, *galley, rect.min, ImGui::GetStyle().ItemSpacing.y,
                      piece);
  galley->paint(ImGui::GetWindowDrawList(), rect.min);
  return size.y;
}

}  // namespace

float draw_output_line(const OutputLineContext& ctx, const shell::StyledLine& line,
                       const std::vector<ByteRange>& highlights, std::uint64_t line_index,
                       OutputSelection& selection, RowPiece piece) {
  return draw_line(ctx, line, highlights, line_index, selection, piece);
}
float draw_output_line(const OutputLineContext& ctx, const shell::StyledLines::LineRef& line,
                       const std::vector<ByteRange>& highlights, std::uint64_t line_index,
                       OutputSelection& selection, RowPiece piece) {
  return draw_line(ctx, line, highlights, line_index, selection, piece);
}

std::vector<LinePiece> line_pieces(std::string_view text, std::size_t chars) {
  std::vector<LinePiece> out;
  // Zero characters per piece would never advance, so one is the least.
  chars = std::max<std::size_t>(chars, 1);
  std::size_t at = 0;
  std::uint64_t first = 0;
  while (at < text.size()) {
    // Offsets from the helper are relative to the rest of the text, hence the added start. Ten
    // ASCII characters in pieces of 4 give [0,4), [4,8) and [8,10), starting at characters 0, 4
    // and 8.
    std::size_t end = at + core::char_byte_offset(text.substr(at), chars);
    // Taking the whole rest when no progress was made guarantees that the loop ends.
    if (end <= at) end = text.size();
    out.push_back(LinePiece{at, end, first});
    first += chars;
    at = end;
  }
  return out;
}

// With an advance of 8 and a width of 800 a piece holds 100 × 64 = 6400 characters. Without a
// usable width or advance, 256 characters stand in for a row.
std::size_t piece_chars(float char_advance, float wrap_width) {
  std::size_t per_row = 256;
  if (wrap_width > 0 && char_advance > 0) per_row = std::max<std::size_t>(1, std::size_t(wrap_width / char_advance));
  return per_row * kRowsPerPiece;
}

shell::StyledLine line_slice(const shell::StyledLine& line, std::size_t begin, std::size_t end) {
  shell::StyledLine out;
  end = std::min(end, line.text.size());
  if (begin >= end) return out;
  out.text = line.text.substr(begin, end - begin);
  // Tracks where each span starts in the line's text, which relies on the spans joining up to that
  // text. For spans "abc" and "defg", the slice [2,5) gives "c" and "de", each keeping its span's
  // style.
  std::size_t at = 0;
  for (const auto& span : line.spans) {
    const std::size_t s = std::max(at, begin), e = std::min(at + span.text.size(), end);
    if (s < e) {
      shell::StyledSpan piece = span;
      piece.text = span.text.substr(s - at, e - s);
      out.spans.push_back(std::move(piece));
    }
    at += span.text.size();
    if (at >= end) break;
  }
  return out;
}

std::vector<ByteRange> highlights_slice(const std::vector<ByteRange>& highlights, std::size_t begin, std::size_t end) {
  std::vector<ByteRange> out;
  for (const auto& [s, e] : highlights) {
    // Ranges outside the slice come out empty and are dropped. A highlight [5,12) in the slice
    // [8,20) becomes [0,4).
    const std::size_t a = std::max(s, begin), b = std::min(e, end);
    if (a < b) out.emplace_back(a - begin, b - begin);
  }
  return out;
}

namespace {

// A long line piece by piece: the pieces off screen are passed over at their estimated
// height and never laid out. Returns the line's height.
float draw_long_line(const OutputLineContext& ctx, const shell::StyledLines& lines, std::size_t index,
                     const std::vector<ByteRange>& highlights, std::uint64_t line_index, OutputSelection& selection,
                     OffScreenSpacer& rows, float advance, float line_h) {
  float total = 0;
  const std::string_view line_text = lines.text(index);
  for (const LinePiece& p : line_pieces(line_text, piece_chars(advance, ctx.wrap_width))) {
    const std::string_view text = line_text.substr(p.begin, p.end - p.begin);
    float h = estimate_line_height(text, advance, ctx.wrap_width, line_h);
    if (rows.off_screen(h)) {
      rows.skip(h);
    } else {
      rows.flush();
      // All pieces share the line's index; RowPiece tells the selection which character this piece
      // starts at and whether the line ends with it.
      h = draw_output_line(ctx, lines.slice(index, p.begin, p.end), highlights_slice(highlights, p.begin, p.end),
                           line_index, selection, RowPiece{p.first_char, p.end == line_text.size()});
      // Drawing moves the ImGui cursor but not the spacer's y, so it is advanced by hand; skip()
      // does this itself.
      rows.y += h;
    }
    total += h;
  }
  return total;
}

}  // namespace

namespace {

// Brings the entry's row offsets up to the rows shown: rows whose line may have changed since
// (the last line seen grows while output arrives) and rows past the end are measured again,
// at their drawn height or, for a line never drawn, its estimate.
void update_row_tops(BlockCacheEntry& entry, const shell::StyledLines& lines,
                     const std::vector<std::size_t>* shown, const BlockFilter* filter, float advance,
                     float wrap_width, float line_h) {
  // tops[k] is the distance from the first row's top to row k, and the last element is the full
  // height. valid counts the leading elements that still hold.
  auto& rt = entry.row_tops;
  const bool filtered = shown != nullptr;
  if (rt.filtered != filtered || (filtered && (rt.filter_text != filter->text || rt.use_regex != filter->use_regex ||
                                               rt.match_case != filter->match_case))) {
    // Another filter shows other rows, so no offset can be kept. The filter's settings are copied
    // to detect the next change.
    rt.valid = 0;
    rt.filtered = filtered;
    rt.filter_text = filtered ? filter->text : std::string();
    rt.use_regex = filtered && filter->use_regex;
    rt.match_case = filtered && filter->match_case;
  }
  const std::size_t count = shown ? shown->size() : lines.size();
  // Fewer lines than last time means the output isn't just a grown version of what was measured.
  if (rt.line_count > lines.size()) rt.valid = 0;
  // The last line seen may have grown; a filter's rows from it on may differ.
  const std::size_t changed_line = rt.line_count > 0 ? rt.line_count - 1 : 0;
  // Its height as drawn before it grew no longer holds.
  if (changed_line < lines.size() && lines.text(changed_line).size() != rt.last_line_bytes)
    entry.line_heights[changed_line] = 0;
  // shown is in ascending order, as the search needs. With shown {2, 5, 9} and 6 lines seen
  // before, the changed line is 5 and the changed row 1, so tops[0] and tops[1] are kept and rows
  // from 1 on are added up again.
  const std::size_t changed_row =
      shown ? std::size_t(std::lower_bound(shown->begin(), shown->end(), changed_line) - shown->begin())
            : changed_line;
  rt.valid = std::max<std::size_t>(1, std::min({rt.valid, changed_row + 1, count + 1}));
  rt.tops.resize(count + 1);
  rt.tops[0] = 0;
  for (std::size_t k = rt.valid - 1; k < count; ++k) {
    const std::size_t i = shown ? (*shown)[k] : k;
    float h = entry.line_heights[i];
    // A stored height of zero marks a line that hasn't been drawn at this width and font.
    if (h <= 0) h = estimate_line_height(lines.text(i), advance, wrap_width, line_h);
    rt.tops[k + 1] = rt.tops[k] + h;
  }
  rt.valid = count + 1;
  rt.line_count = lines.size();
  rt.last_line_bytes = lines.empty() ? 0 : lines.text(lines.size() - 1).size();
}

}  // namespace

void filter_block_lines(const shell::CommandBlock& block, const shell::StyledLines& lines,
                        const BlockFilter* filter, OutputSelection& selection, float font_size, float wrap_width,
                        BlockCacheEntry& entry) {
  const bool filtered = filter && !filter->text.empty();
  const OutputLineContext ctx{block.cwd, is_listing_command(block.command), block.id, font_size, wrap_width};
  const float line_h = output_line_height(font_size);
  // Heights hold for one width and font size, so a change of either discards them all together
  // with the offsets.
  if (entry.lines_width != wrap_width || entry.lines_font != font_size) {
    entry.line_heights.assign(lines.size(), 0.0f);
    entry.lines_width = wrap_width;
    entry.lines_font = font_size;
    entry.row_tops.valid = 0;
  }
  // New lines start out unmeasured. This must come before update_row_tops, which indexes the
  // heights by line.
  entry.line_heights.resize(lines.size(), 0.0f);
  float advance = 0;
  {
    ui::FontScope mono(ui::monospace_font(output_text_size(font_size)));
    advance = ImGui::CalcTextSize("M").x;
  }

  std::optional<core::Regex> pattern;
  const std::vector<std::size_t>* shown = nullptr;
  if (filtered) {
    pattern = build_filter_regex(*filter);
    shown = &filtered_lines(entry, lines, block, *filter);
  }
  const std::size_t count = shown ? shown->size() : lines.size();
  update_row_tops(entry, lines, shown, filtered ? filter : nullptr, advance, wrap_width, line_h);
  std::vector<float>& tops = entry.row_tops.tops;

  // Without vertical spacing, rows stack exactly as the offsets in tops say; a gap per item would
  // make the cursor drift from them.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  auto rows = OffScreenSpacer::at_cursor();
  const float top = rows.y;
  // The rows that end above the screen are passed over at once.
  std::size_t k = std::size_t(std::lower_bound(tops.begin() + 1, tops.end(), rows.clip_top - top) - (tops.begin() + 1));
  // tops[k] is the height of all rows before k. With tops {0, 20, 40, 60} and the clip edge 45
  // below the top, k is 2 and 40 is skipped. If every row is above, k equals count and the full
  // height is skipped.
  rows.skip(tops[k]);
  // The first row whose drawn height differs from the offsets: those after it move.
  std::size_t moved = count;
  for (; k < count && !rows.below_screen(); ++k) {
    const std::size_t i = shown ? (*shown)[k] : k;
    const float h_known = tops[k + 1] - tops[k];
    if (rows.off_screen(h_known)) {
      rows.skip(h_known);
      continue;
    }
    std::vector<ByteRange> highlights;
    if (filtered) highlights = filter_highlights(lines.text(i), *filter, pattern ? &*pattern : nullptr);
    float h = 0;
    if (lines.text(i).size() > kLongLineBytes) {
      h = draw_long_line(ctx, lines, i, highlights, i, selection, rows, advance, line_h);
    } else {
      rows.flush();
      h = draw_output_line(ctx, lines[i], highlights, i, selection);
      rows.y += h;
    }
    // Stored by line index, not row index, so the height survives a change of filter.
    entry.line_heights[i] = h;
    if (h != h_known) moved = std::min(moved, k);
  }
  // The rows below the screen are passed over in one step, at the heights the offsets give them.
  if (k < count) rows.skip(tops[count] - tops[k]);
  rows.flush();
  // The offset of the moved row itself still holds, those after it don't. If row 3 changed height,
  // tops[0] to tops[3] stay and the next call adds up the rest.
  if (moved < count) entry.row_tops.valid = std::min(entry.row_tops.valid, moved + 1);
  if (filtered && count == 0) {
    ui::FontScope f(ui::proportional_font(12));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::block_muted_text_color().packed());
    ImGui::TextUnformatted(kNoMatchingLines.data(), kNoMatchingLines.data() + kNoMatchingLines.size());
    ImGui::PopStyleColor();
  }
  ImGui::PopStyleVar();
  truncation_notice(block);
}

}  // namespace drav::block_view
