/*
 * Makes each drawn row an ImGui item that takes the pointer and adds its geometry to the
 * selection. A press claims the row and is remembered in g_press across frames; the drag or
 * release that follows writes one event into selection.frame_event, and finish_output_selection
 * consumes it with selection.frame_rows after the rows are drawn. Painting goes the other way:
 * selection_range gives the ordered ends, and each row cuts out its own share as rectangles.
 * Positions count characters of the whole line, so galley indexes are shifted by the piece's
 * char_base on the way out and back on the way in.
 */
#include "block_view/select/rows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace drav::block_view {

std::uint64_t GalleyHitText::char_at(float x, float y) const {
  return char_base_ + galley_->char_at(ui::Vec2{x, y});
}
std::uint64_t GalleyHitText::end_char() const { return char_base_ + galley_->char_count(); }

std::uint64_t char_under_point(const ui::Galley& galley, ui::Vec2 p) {
  const auto& rows = galley.rows();
  if (rows.empty()) return 0;
  const ui::LaidRow* best = &rows.front();
  float best_d = INFINITY;
  for (const auto& r : rows) {
    const float d = p.y < r.top ? r.top - p.y : (p.y > r.bottom() ? p.y - r.bottom() : 0.0f);
    if (d < best_d) {
      best_d = d;
      best = &r;
    }
  }
  // An empty row has no glyph to name, and size() - 1 below would wrap around.
  if (best->glyphs.empty()) return best->char_begin;
  for (std::size_t i = 0; i < best->glyphs.size(); ++i)
    if (best->glyphs[i].x + best->glyphs[i].width > p.x) return best->char_begin + i;
  return best->char_begin + best->glyphs.size() - 1;
}

std::optional<std::uint64_t> glyph_at_point(const ui::Galley& galley, ui::Vec2 p) {
  for (const auto& r : galley.rows()) {
    if (p.y < r.top || p.y > r.bottom()) continue;
    for (std::size_t i = 0; i < r.glyphs.size(); ++i)
      if (p.x >= r.glyphs[i].x && p.x < r.glyphs[i].x + r.glyphs[i].width) return r.char_begin + i;
    // The first row that contains y decides, so a point on the edge shared by two rows belongs to
    // the upper one and the lower is not tried.
    return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// The one row being pressed at a time: its click count and whether its drag was reported.
struct PressState {
  ImGuiID id = 0;
  int count = 0;
  bool drag_reported = false;
};
PressState g_press;

// Hashes the raw bytes of the key, which works because four 64-bit fields leave no padding with
// undefined content. `kind` keeps the command row apart from output row 0, since both have index
// 0, and `piece` keeps the pieces of one long line apart.
ImGuiID row_id(std::uint64_t block_id, std::optional<std::uint64_t> row, std::uint64_t char_base) {
  struct Key {
    std::uint64_t block;
    std::uint64_t kind;
    std::uint64_t index;
    std::uint64_t piece;
  } key{block_id, row ? 1u : 0u, row.value_or(0), char_base};
  const char* p = reinterpret_cast<const char*>(&key);
  return ImGui::GetID(p, p + sizeof key);
}

// Rows order by block, then the command row before output rows, then line index.
int compare_rows(std::uint64_t ab, const std::optional<std::uint64_t>& ar, std::uint64_t bb,
                 const std::optional<std::uint64_t>& br) {
  // Both positions get character 0, so that only block and row decide.
  const TextPosition a{ab, ar, 0}, b{bb, br, 0};
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

RowResponse selectable_row(OutputSelection& selection, std::uint64_t block_id, std::optional<std::uint64_t> row,
                           const ui::Rect& rect, const std::shared_ptr<const ui::Galley>& galley,
                           RowPiece piece) {
  RowResponse resp;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = g.CurrentWindow;
  const ImGuiID id = row_id(block_id, row, piece.char_base);
  const ImRect bb(rect.min.x, rect.min.y, rect.max.x, rect.max.y);
  // A row that ImGui clips away returns here: it reports nothing and adds no entry to frame_rows.
  if (!ImGui::ItemAdd(bb, id)) return resp;
  const ImGuiIO& io = ImGui::GetIO();
  resp.hovered = ImGui::ItemHoverable(bb, id, ImGuiItemFlags_None);
  const ui::Vec2 origin = rect.min;
  auto char_at = [&](ImVec2 p) { return galley->char_at(ui::Vec2{p.x - origin.x, p.y - origin.y}); };
  auto at = [&](std::uint64_t ch) { return TextPosition{block_id, row, piece.char_base + ch}; };
  auto report = [&](SelectEvent ev) { selection.frame_event.event = std::move(ev); };

  if (resp.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    // Tells update_output_selection that the press hit a row; otherwise it would clear the
    // selection, and a shift-click would lose the anchor it extends from.
    selection.frame_event.press_on_content = true;
    // While the row holds the active id it follows the button even when the pointer has left its
    // rectangle.
    ImGui::SetActiveID(id, window);
    ImGui::SetFocusID(id, window);
    ImGui::FocusWindow(window);
    g_press = PressState{id, io.MouseClickedCount[ImGuiMouseButton_Left], false};
  }
  if (g.ActiveId == id) {
    resp.dragging = true;
    if (!g_press.drag_reported && g_press.id == id && ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left)) {
      g_press.drag_reported = true;
      // Uses the place where the button went down, not where the threshold was passed, so the
      // characters crossed in between are selected too. It is reported once per press; afterwards
      // update_output_selection moves the head itself.
      report(SelectPress{at(char_at(io.MouseClickedPos[ImGuiMouseButton_Left])), io.KeyShift});
    }
    if (!io.MouseDown[ImGuiMouseButton_Left]) {
      // Both values are read before g_press is reset. The release of a drag reports no event,
      // because the selection already follows the pointer.
      const bool was_drag = g_press.drag_reported;
      const int count = g_press.id == id ? g_press.count : 1;
      ImGui::ClearActiveID();
      g_press = {};
      if (!was_drag) {
        resp.clicked = true;
        resp.plain_click = count == 1;
        if (count >= 3) {
          report(SelectRange{at(0), at(galley->char_count())});
        } else if (count == 2 && ImGui::IsMousePosValid()) {
          const auto text = galley->job().text;
          // The word is looked up by the glyph under the pointer, within this galley's text; at()
          // then shifts both ends to line characters.
          const auto [s, e] = word_range_at(text, char_under_point(*galley, ui::Vec2{io.MousePos.x - origin.x,
                                                                                      io.MousePos.y - origin.y}));
          report(SelectRange{at(s), at(e)});
        } else if (ImGui::IsMousePosValid()) {
          report(SelectClick{at(char_at(io.MousePos)), io.KeyShift});
        }
      }
    }
  }
  if (resp.hovered || resp.dragging) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  // The entry shares ownership of the galley, so the text can still be hit-tested after drawing.
  // Rows have to be added from top to bottom, the order in which row_cursor_at searches them.
  selection.frame_rows.push_back(LaidOutRow{block_id, row, std::make_shared<GalleyHitText>(galley, piece.char_base),
                                            rect.min.x,
                                            rect.min.y, rect.min.y, rect.max.y});
  return resp;
}

std::vector<ui::Rect> row_selection_rects(const std::optional<std::pair<TextPosition, TextPosition>>& range,
                                          std::uint64_t block_id, std::optional<std::uint64_t> row,
                                          const ui::Galley& galley, float gap, RowPiece piece) {
  std::vector<ui::Rect> out;
  if (!range) return out;
  const auto& [s, e] = *range;
  // Rows before the first or after the last selected row have no share. Rows strictly between them
  // are neither start nor end and are covered whole.
  if (compare_rows(block_id, row, s.block, s.row) < 0 || compare_rows(block_id, row, e.block, e.row) > 0) return out;
  const bool is_start = compare_rows(block_id, row, s.block, s.row) == 0;
  const bool is_end = compare_rows(block_id, row, e.block, e.row) == 0;
  const std::uint64_t total = galley.char_count();
  const std::uint64_t base = piece.char_base;
  // A piece of a long line shows only the part of the range that falls inside it.
  if (is_start && (s.ch > base + total || (!piece.line_end && s.ch >= base + total))) return out;
  // A range that ends exactly where this piece begins was finished by the piece before it.
  if (is_end && base > 0 && e.ch <= base) return out;
  // Line characters become galley characters, clamped to the text. With base 100 and total 50, a
  // range from 120 to 130 gives 20 to 30; an end at 160 gives 50 and sets `beyond`.
  const std::uint64_t first = is_start ? std::min<std::uint64_t>(s.ch > base ? s.ch - base : 0, total) : 0;
  const std::uint64_t last = is_end ? std::min<std::uint64_t>(e.ch > base ? e.ch - base : 0, total) : total;
  const bool beyond = !is_end || e.ch > base + total;  // the range goes on after this galley
  const auto& rows = galley.rows();
  for (std::size_t ri = 0; ri < rows.size(); ++ri) {
    const auto& r = rows[ri];
    const bool last_laid = ri + 1 == rows.size();
    if (first > r.char_end) continue;       // the range starts on a later row
    if (last < r.char_begin) break;          // it ended on an earlier one
    const std::uint64_t a = std::max<std::uint64_t>(first, r.char_begin);
    const std::uint64_t b = std::min<std::uint64_t>(last, r.char_end);
    const bool continues = last_laid ? beyond : last > r.char_end;
    // An empty share is dropped unless the range goes on, so that a selected blank line still
    // shows a mark.
    if (a >= b && !continues) continue;
    // An index past the row's last glyph stands for the row's right edge.
    auto x_of = [&](std::uint64_t ch) {
      const std::size_t i = static_cast<std::size_t>(ch - r.char_begin);
      return i < r.glyphs.size() ? r.glyphs[i].x : r.width;
    };
    ui::Rect rect{{x_of(a), r.top}, {a >= b ? x_of(a) : x_of(b), r.bottom()}};
    if (continues && last_laid && piece.line_end) {
      // Half a row height marks the selected line break, and the gap joins the mark to the next
      // row's.
      rect.max.x += r.height * 0.5f;
      rect.max.y += gap;
    } else if (continues && last_laid) {
      // The line goes on in the next piece: nothing to mark past its last character.
    } else if (continues && r.ends_with_newline) {
      rect.max.x += r.height * 0.5f;
    }
    out.push_back(rect);
  }
  return out;
}

void paint_row_selection(const OutputSelection& selection, std::uint64_t block_id, std::optional<std::uint64_t> row,
                         const ui::Galley& galley, ui::Vec2 origin, float gap, RowPiece piece) {
  const auto range = selection_range(selection);
  if (!range) return;
  // Goes into the window's draw list at once, so it has to run before the text is drawn or it
  // would cover it.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 fill = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  for (const auto& r : row_selection_rects(range, block_id, row, galley, gap, piece))
    dl->AddRectFilled(ImVec2(origin.x + r.min.x, origin.y + r.min.y), ImVec2(origin.x + r.max.x, origin.y + r.max.y),
                      fill);
}

}  // namespace drav::block_view
