/*
 * Tests the selection logic with plain numbers and no drawn UI. Fixed-pitch rows let row_cursor_at
 * turn a pointer position into a text position that can be worked out by hand.
 * update_output_selection keeps the anchor, head and drag state in an OutputSelection between
 * calls, so the steps within a test depend on their order. selection_range then gives the two ends
 * in reading order.
 */
#include "block_view/select/selection.h"

#include <gtest/gtest.h>

namespace drav::block_view {
namespace {

// Fixed-pitch hit text: 10 points per character, one row.
class FixedText : public RowHitText {
 public:
  explicit FixedText(std::uint64_t n) : n_(n) {}
  std::uint64_t char_at(float x, float) const override {
    // Handled first, because converting a negative float to an unsigned integer is undefined.
    if (x <= 0) return 0;
    // Rounds to the nearest character boundary and stops at the end of the text: x 20 gives 2, and
    // x 999 in a row of 8 gives 8.
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(x / 10 + 0.5f), n_);
  }
  std::uint64_t end_char() const override { return n_; }

 private:
  std::uint64_t n_;
};

// An empty r means the block's command row; a number is a line of its output.
LaidOutRow row(std::uint64_t block, std::optional<std::uint64_t> r, std::uint64_t len, float top, float bottom) {
  return LaidOutRow{block, r, std::make_shared<FixedText>(len), 0, top, top, bottom};
}

const Viewport kView{0, 100, 400, 300};

// Rows run from top to bottom. The first two share the edge at 130, and 150 to 160 is a gap
// between blocks.
std::vector<LaidOutRow> rows() {
  return {row(1, std::nullopt, 5, 110, 130), row(1, 0, 8, 130, 150), row(2, std::nullopt, 4, 160, 180)};
}

TEST(OutputSelection, RowCursorAt) {
  const auto r = rows();
  struct Case {
    float x, y;
    TextPosition want;
  };
  // Outside a row x no longer matters: above the first row gives its start, while a gap or the
  // space below gives the end of the row above. At the shared edge 130 the upper row wins.
  const std::vector<Case> cases = {
      {50, 50, {1, std::nullopt, 0}},  // above the viewport
      {50, 350, {2, std::nullopt, 4}},  // below the viewport: last row's end
      {50, 105, {1, std::nullopt, 0}},  // above the first row
      {20, 120, {1, std::nullopt, 2}},
      {30, 130, {1, std::nullopt, 3}},  // bottom edge inclusive
      {999, 140, {1, 0, 8}},
      {10, 155, {1, 0, 8}},  // the gap between rows
      {10, 250, {2, std::nullopt, 4}},  // below the last row
  };
  for (const auto& c : cases) {
    auto got = row_cursor_at(r, kView, c.x, c.y);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want) << c.x << "," << c.y;
  }
  EXPECT_FALSE(row_cursor_at({}, kView, 0, 150).has_value());
}

TEST(OutputSelection, EdgeScrollSpeed) {
  const Viewport v{0, 0, 100, 200};
  // The speed is 12 for each point past the margin line: 24 - 10 is 14, and 14 × 12 is 168. Far
  // outside the view it is capped at 3600.
  EXPECT_FLOAT_EQ(edge_scroll_speed(v, 10), -168.0f);  // 10 inside the top, margin 24
  EXPECT_FLOAT_EQ(edge_scroll_speed(v, 190), 168.0f);
  EXPECT_FLOAT_EQ(edge_scroll_speed(v, 100), 0.0f);
  EXPECT_FLOAT_EQ(edge_scroll_speed(v, -5000), -3600.0f);
  EXPECT_FLOAT_EQ(edge_scroll_speed(v, 5000), 3600.0f);
  EXPECT_FLOAT_EQ(edge_scroll_speed(Viewport{0, 0, 100, 40}, 5), -60.0f);  // margin 10 for h 40
  // A view of no height does not scroll.
  EXPECT_FLOAT_EQ(edge_scroll_speed(Viewport{0, 0, 100, 0}, 5), 0.0f);
}

TEST(OutputSelection, DragScrollsAndFollowsPointer) {
  OutputSelection sel;
  const auto r = rows();
  const TextPosition p{1, 0, 2};
  EXPECT_TRUE(update_output_selection(sel, {SelectPress{p, false}, true}, r,
                                      {Point{20, 140}, 0.016f, true, true}, kView, 50, 500));
  EXPECT_TRUE(sel.dragging);
  // Held near the top edge: scroll up by 168 × dt.
  EXPECT_TRUE(update_output_selection(sel, {}, r, {Point{20, 110}, 0.02f, true, false}, kView, 50, 500));
  EXPECT_TRUE(sel.scroll_pending);
  // The view's top is at 100, so the pointer at 110 is 10 inside it: 50 - 3.36 gives 46.64.
  EXPECT_NEAR(sel.scroll_to, 50 - 168 * 0.02f, 1e-3);
  // The head moves in the same step, here up to the command row.
  EXPECT_EQ(*sel.head, (TextPosition{1, std::nullopt, 2}));
  // A long frame step counts as 0.05 s; the target is clamped at 0.
  update_output_selection(sel, {}, r, {Point{20, -10000}, 1.0f, true, false}, kView, 50, 500);
  // At the top speed of 3600, 0.05 s is 180 points, which would take the offset from 50 to -130.
  EXPECT_FLOAT_EQ(sel.scroll_to, 0.0f);
  // Release ends the drag.
  update_output_selection(sel, {}, r, {Point{50, 140}, 0.016f, false, false}, kView, 0, 500);
  EXPECT_FALSE(sel.dragging);
  auto range = selection_range(sel);
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->first, (TextPosition{1, 0, 2}));
}

TEST(OutputSelection, ClicksExtendAndClear) {
  OutputSelection sel;
  const TextPosition a{3, 1, 4}, b{2, std::nullopt, 1};
  // Shift-click with nothing selected starts at the click.
  update_output_selection(sel, {SelectClick{a, true}, true}, {}, {std::nullopt, 0, false, true}, kView, 0, 0);
  EXPECT_EQ(sel.anchor, a);
  // Anchor and head are equal, so there is no range yet.
  EXPECT_FALSE(selection_range(sel).has_value());
  update_output_selection(sel, {SelectClick{b, true}, true}, {}, {std::nullopt, 0, false, true}, kView, 0, 0);
  auto range = selection_range(sel);
  ASSERT_TRUE(range.has_value());
  // The anchor stays at a, but b lies in an earlier block and so comes first in the range.
  EXPECT_EQ(range->first, b);
  EXPECT_EQ(range->second, a);
  // A press on the list's content but with no row event leaves it alone.
  EXPECT_FALSE(update_output_selection(sel, {{}, true}, {}, {std::nullopt, 0, true, true}, kView, 0, 0));
  // A press outside the content clears the selection.
  EXPECT_TRUE(update_output_selection(sel, {{}, false}, {}, {std::nullopt, 0, true, true}, kView, 0, 0));
  EXPECT_FALSE(sel.anchor.has_value());
  update_output_selection(sel, {SelectRange{a, b}, true}, {}, {}, kView, 0, 0);
  // A range event sets both ends as given, unsorted, although b comes before a.
  EXPECT_EQ(sel.anchor, a);
  EXPECT_EQ(sel.head, b);
}

TEST(OutputSelection, WordClassesAndRanges) {
  // Class 0 is blank space, 1 is word text including the marks found in paths and web addresses,
  // and 2 is other punctuation.
  const std::vector<std::pair<char32_t, int>> classes = {
      {U' ', 0}, {U'\t', 0}, {0x3000, 0}, {U'a', 1}, {U'Z', 1}, {U'7', 1}, {U'é', 1}, {0x4E2D, 1},
      {U'-', 1}, {U'.', 1}, {U'/', 1}, {U'?', 1}, {U'%', 1}, {U'&', 1}, {U'#', 1}, {U':', 1},
      {U'_', 1}, {U'=', 1}, {U'+', 1}, {U'@', 1}, {U'~', 1}, {U'(', 2}, {U'"', 2}, {U',', 2}};
  // The cast prints the code as a number, as C++20 has no output of char32_t to a narrow stream.
  for (auto [c, k] : classes) EXPECT_EQ(word_char_class(c), k) << static_cast<std::uint32_t>(c);

  struct Case {
    std::string text;
    std::uint64_t i;
    std::pair<std::uint64_t, std::uint64_t> want;
  };
  // A range is the run of one class around the index, counted in characters. In "héllo wörld" the
  // second word is 6 to 11, though é makes its first byte 7. An index past the end, such as 99 in
  // "word", picks the last run.
  const std::vector<Case> cases = {
      {"", 3, {0, 0}},
      {"open https://x.io/a?b=1&c=%20#f now", 10, {5, 31}},
      {"foo (bar)", 4, {4, 5}},
      {"a   b", 2, {1, 4}},
      {"héllo wörld", 8, {6, 11}},
      {"word", 99, {0, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(word_range_at(c.text, c.i), c.want) << c.text;
}

}  // namespace
}  // namespace drav::block_view
