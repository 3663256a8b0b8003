/*
 * Keeps a selection as an anchor, where it began, and a head, which follows the pointer. Once per
 * frame finish_output_selection hands the rows' event to update_output_selection, which places
 * both ends, then moves the head during a drag and asks for scrolling near the viewport's edges.
 * The result is true when an end moved or a scroll was requested. Anchor and head may be in either
 * order; selection_range sorts them for readers.
 */
#include "block_view/select/selection.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "drav/core/unicode.h"

namespace drav::block_view {

namespace {

TextPosition row_start(const LaidOutRow& r) { return TextPosition{r.block, r.row, 0}; }
TextPosition row_end(const LaidOutRow& r) {
  return TextPosition{r.block, r.row, r.text ? r.text->end_char() : 0};
}

}  // namespace

float edge_scroll_speed(const Viewport& viewport, float y) {
  const float h = viewport.bottom - viewport.top;
  // Written as !(h > 0) so that a NaN height is refused along with an empty viewport.
  if (!std::isfinite(y) || !(h > 0)) return 0;
  // In a viewport 400 high with its top at 0 the margin is 24: y = 4 is 20 inside it and gives
  // -240, while y = -300 would give -3888 and is held at -3600.
  const float margin = std::min(0.25f * h, 24.0f);
  float speed = 0;
  if (viewport.top + margin - y > 0)
    speed = -12.0f * (viewport.top + margin - y);
  else if (y - (viewport.bottom - margin) > 0)
    speed = 12.0f * (y - (viewport.bottom - margin));
  return std::clamp(speed, -3600.0f, 3600.0f);
}

bool update_output_selection(OutputSelection& sel, const PointerEvent& ev,
                             const std::vector<LaidOutRow>& rows, const PointerState& pointer,
                             const Viewport& viewport, float scroll_offset, float max_scroll) {
  const auto old_anchor = sel.anchor;
  const auto old_head = sel.head;
  bool changed = false;
  sel.viewport = viewport;
  sel.scroll_offset = scroll_offset;
  sel.max_scroll = max_scroll;

  auto place = [&](const TextPosition& p, bool extend, bool drag) {
    // Extending keeps the old anchor; with no anchor yet, the position becomes both ends.
    if (!(extend && sel.anchor)) sel.anchor = p;
    sel.head = p;
    sel.dragging = drag;
  };
  if (auto* press = std::get_if<SelectPress>(&ev.event)) {
    place(press->at, press->extend, true);
  } else if (auto* click = std::get_if<SelectClick>(&ev.event)) {
    place(click->at, click->extend, false);
  } else if (auto* range = std::get_if<SelectRange>(&ev.event)) {
    sel.anchor = range->start;
    sel.head = range->end;
    // With the drag still on, the code below would pull the head from the range's end to the
    // pointer.
    sel.dragging = false;
  } else if (pointer.primary_pressed && !ev.press_on_content) {
    // A press that hit no row drops the selection and any scroll still waiting.
    sel.anchor.reset();
    sel.head.reset();
    sel.scroll_pending = false;
    sel.dragging = false;
  }

  if (pointer.pos) sel.pointer = pointer.pos;

  if (sel.dragging && pointer.pos) {
    // The head moves before the button is checked, so the place of release counts.
    if (auto p = row_cursor_at(rows, viewport, pointer.pos->x, pointer.pos->y)) sel.head = *p;
    if (!pointer.primary_down) {
      sel.dragging = false;
    } else if (pointer.dt > 0 && std::isfinite(pointer.pos->y)) {
      const float speed = edge_scroll_speed(viewport, pointer.pos->y);
      // The capped time step limits one frame to 3600 * 0.05 = 180 points, however long the frame
      // took.
      const float delta = speed * std::min(pointer.dt, 0.05f);
      const float target = std::clamp(scroll_offset + delta, 0.0f, std::max(max_scroll, 0.0f));
      // At either end of the scroll range the clamped target equals the offset, and no scroll is
      // requested.
      if (std::fabs(target - scroll_offset) > std::numeric_limits<float>::epsilon()) {
        sel.scroll_pending = true;
        sel.scroll_to = target;
        changed = true;
      }
    }
  }
  return changed || sel.anchor != old_anchor || sel.head != old_head;
}

bool finish_output_selection(OutputSelection& sel, const PointerState& pointer,
                             const Viewport& viewport, float scroll_offset, float max_scroll) {
  // Leaves an empty event behind, so that a click is not applied again in the next frame.
  const PointerEvent event = std::exchange(sel.frame_event, PointerEvent{});
  // Swapped out and back so the row list keeps its storage from frame to frame.
  std::vector<LaidOutRow> rows;
  rows.swap(sel.frame_rows);
  const bool changed = update_output_selection(sel, event, rows, pointer, viewport, scroll_offset, max_scroll);
  rows.clear();
  sel.frame_rows.swap(rows);
  return changed;
}

std::optional<std::pair<TextPosition, TextPosition>> selection_range(const OutputSelection& sel) {
  // Equal ends, as after a plain click, are a position and not a range.
  if (!sel.anchor || !sel.head || *sel.anchor == *sel.head) return std::nullopt;
  if (*sel.head < *sel.anchor) return std::pair{*sel.head, *sel.anchor};
  return std::pair{*sel.anchor, *sel.head};
}

std::optional<TextPosition> row_cursor_at(const std::vector<LaidOutRow>& rows, const Viewport& viewport,
                                          float x, float y) {
  // Expects rows from top to bottom. Points above or below the viewport snap to the first row's
  // start or the last row's end.
  if (rows.empty()) return std::nullopt;
  if (y < viewport.top) return row_start(rows.front());
  if (y > viewport.bottom) return row_end(rows.back());
  if (y < rows.front().top) return row_start(rows.front());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    if (r.bottom >= y) {
      // i is at least 1 here, because a y above the first row has already returned.
      if (y < r.top) return row_end(rows[i - 1]);  // the gap above this row
      std::uint64_t ch = r.text ? r.text->char_at(x - r.left, y - r.origin_top) : 0;
      return TextPosition{r.block, r.row, ch};
    }
  }
  return row_end(rows.back());
}

int word_char_class(char32_t c) {
  if (core::is_white_space(c)) return 0;
  if (core::is_alphabetic(c) || core::is_numeric(c)) return 1;
  // The range check comes before the cast: U+2026 cut to one byte would be 0x26 and pass for '&'.
  if (c < 0x80 && std::string_view("-./?%&#:_=+@~").find(static_cast<char>(c)) != std::string_view::npos)
    return 1;
  return 2;
}

std::pair<std::uint64_t, std::uint64_t> word_range_at(std::string_view text, std::uint64_t i) {
  // Decoded first because i counts characters, not bytes. In "ls  a/b.c" index 6 gives {4, 9} and
  // index 2, a space, gives {2, 4}; the end is exclusive. A character of class 2 stands alone, and
  // an index past the end means the last character.
  const std::u32string chars = core::to_utf32(text);
  if (chars.empty()) return {0, 0};
  const std::uint64_t n = chars.size();
  i = std::min(i, n - 1);
  const int c = word_char_class(chars[i]);
  if (c == 2) return {i, i + 1};
  std::uint64_t first = i;
  while (first > 0 && word_char_class(chars[first - 1]) == c) --first;
  std::uint64_t last = i;
  while (last + 1 < n && word_char_class(chars[last + 1]) == c) ++last;
  return {first, last + 1};
}

}  // namespace drav::block_view
