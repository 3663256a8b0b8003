#include "block_view/select/rows.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "support/ui_harness.h"

namespace drav::block_view {
namespace {

std::shared_ptr<const ui::Galley> mono_galley(const std::string& text, float wrap = INFINITY) {
  ui::LayoutJob job;
  ui::TextFormat f;
  f.font = ui::monospace_font(13);
  f.line_height = 16;
  job.append(text, f);
  job.wrap_width = wrap;
  return ui::build_galley(job);
}

using Range = std::optional<std::pair<TextPosition, TextPosition>>;

TEST(SelectableRow, SelectionRectsPerLaidOutRow) {
  test::UiHarness ui;
  ui.run(1, [] {
    // A selection running from block 1 line 0 through line 2 covers the empty line 1 with a
    // half-row stub that reaches down over the gap.
    const Range across{{TextPosition{1, 0, 2}, TextPosition{1, 2, 1}}};
    const auto empty = mono_galley("");
    const auto rects = row_selection_rects(across, 1, 1, *empty, 3.0f);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_FLOAT_EQ(rects[0].min.x, 0.0f);
    EXPECT_FLOAT_EQ(rects[0].width(), empty->rows()[0].height * 0.5f);
    EXPECT_FLOAT_EQ(rects[0].max.y, empty->rows()[0].bottom() + 3.0f);

    // The start row paints from its start character to its end and beyond.
    const auto first = mono_galley("abcdef");
    const auto r0 = row_selection_rects(across, 1, 0, *first, 0);
    ASSERT_EQ(r0.size(), 1u);
    EXPECT_FLOAT_EQ(r0[0].min.x, first->rows()[0].glyphs[2].x);
    EXPECT_GT(r0[0].max.x, first->rows()[0].width);

    // The end row stops at the glyph after the last selected one, with no stub.
    const auto last = mono_galley("xyz");
    const auto r2 = row_selection_rects(across, 1, 2, *last, 0);
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_FLOAT_EQ(r2[0].min.x, 0.0f);
    EXPECT_FLOAT_EQ(r2[0].max.x, last->rows()[0].glyphs[1].x);

    // Rows outside the range, and the command row before a range in the output, get nothing.
    EXPECT_TRUE(row_selection_rects(across, 1, 3, *last, 0).empty());
    EXPECT_TRUE(row_selection_rects(across, 1, std::nullopt, *last, 0).empty());
    EXPECT_TRUE(row_selection_rects(across, 2, 0, *last, 0).empty());
    EXPECT_TRUE(row_selection_rects(std::nullopt, 1, 0, *last, 0).empty());
  });
}

// A long line drawn as pieces: each piece paints only the part of the range inside it, at
// its own offsets, and only the line's last piece marks the selected line end.
TEST(SelectableRow, PiecesOfALongLinePaintTheirShareOfTheRange) {
  test::UiHarness ui;
  ui.run(1, [] {
    // Line 4 of block 1 is "abcdefghij" + "klmnopqrst" + "uvwxyz", selected from 'e' (4)
    // into line 5.
    const Range range{{TextPosition{1, 4, 4}, TextPosition{1, 5, 1}}};
    const auto p0 = mono_galley("abcdefghij");
    const auto p1 = mono_galley("klmnopqrst");
    const auto p2 = mono_galley("uvwxyz");
    const auto r0 = row_selection_rects(range, 1, 4, *p0, 0, RowPiece{0, false});
    ASSERT_EQ(r0.size(), 1u);
    EXPECT_FLOAT_EQ(r0[0].min.x, p0->rows()[0].glyphs[4].x);
    EXPECT_FLOAT_EQ(r0[0].max.x, p0->rows()[0].width);  // no line-end stub inside the line
    const auto r1 = row_selection_rects(range, 1, 4, *p1, 0, RowPiece{10, false});
    ASSERT_EQ(r1.size(), 1u);
    EXPECT_FLOAT_EQ(r1[0].min.x, 0.0f);
    EXPECT_FLOAT_EQ(r1[0].max.x, p1->rows()[0].width);
    const auto r2 = row_selection_rects(range, 1, 4, *p2, 0, RowPiece{20, true});
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_GT(r2[0].max.x, p2->rows()[0].width);  // the last piece marks the line end

    // A range from 'm' (12) to 'p' (15) lies in the middle piece only.
    const Range inner{{TextPosition{1, 4, 12}, TextPosition{1, 4, 15}}};
    EXPECT_TRUE(row_selection_rects(inner, 1, 4, *p0, 0, RowPiece{0, false}).empty());
    const auto mid = row_selection_rects(inner, 1, 4, *p1, 0, RowPiece{10, false});
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_FLOAT_EQ(mid[0].min.x, p1->rows()[0].glyphs[2].x);
    EXPECT_FLOAT_EQ(mid[0].max.x, p1->rows()[0].glyphs[5].x);
    EXPECT_TRUE(row_selection_rects(inner, 1, 4, *p2, 0, RowPiece{20, true}).empty());

    // Hit tests report characters of the whole line.
    GalleyHitText hit(p1, 10);
    EXPECT_EQ(hit.end_char(), 20u);
    EXPECT_EQ(hit.char_at(0, 1), 10u);
  });
}

TEST(SelectableRow, WrappedLineSelectedWholeCoversEveryRow) {
  test::UiHarness ui;
  ui.run(1, [] {
    const auto g = mono_galley(std::string(60, 'w'), 100.0f);
    ASSERT_GT(g->rows().size(), 2u);
    const Range whole{{TextPosition{4, 0, 0}, TextPosition{4, 0, 60}}};
    const auto rects = row_selection_rects(whole, 4, 0, *g, 0);
    ASSERT_EQ(rects.size(), g->rows().size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_FLOAT_EQ(rects[i].min.y, g->rows()[i].top);
      EXPECT_FLOAT_EQ(rects[i].max.x, g->rows()[i].width);
    }
  });
}

TEST(SelectableRow, CharacterUnderAPoint) {
  test::UiHarness ui;
  ui.run(1, [] {
    const auto g = mono_galley("ab cd");
    const auto& glyphs = g->rows()[0].glyphs;
    const float mid = g->rows()[0].height * 0.5f;
    // The right half of a glyph is still that glyph; past the end gives the last one.
    EXPECT_EQ(char_under_point(*g, ui::Vec2{glyphs[1].x + glyphs[1].width * 0.9f, mid}), 1u);
    EXPECT_EQ(char_under_point(*g, ui::Vec2{500, mid}), 4u);
    EXPECT_EQ(char_under_point(*g, ui::Vec2{glyphs[3].x + 0.5f, -40}), 3u);
    EXPECT_EQ(glyph_at_point(*g, ui::Vec2{glyphs[3].x + 0.5f, mid}), 3u);
    EXPECT_FALSE(glyph_at_point(*g, ui::Vec2{500, mid}));
    EXPECT_FALSE(glyph_at_point(*g, ui::Vec2{glyphs[3].x, -5}));
  });
}

// One row drawn at a fixed place; the frame's event is kept for the test.
struct RowFrame {
  OutputSelection sel;
  PointerEvent last;
  std::shared_ptr<const ui::Galley> galley;
  std::optional<std::uint64_t> row;
  void operator()() {
    if (!galley) galley = mono_galley("git status --short");
    const ImVec2 p(40, 40);
    ImGui::SetCursorScreenPos(p);
    ImGui::Dummy(galley->size().x > 0 ? ImVec2(galley->size().x, galley->size().y) : ImVec2(1, 1));
    selectable_row(sel, 9, row, ui::Rect{{p.x, p.y}, {p.x + galley->size().x, p.y + galley->size().y}}, galley);
    if (!std::holds_alternative<std::monostate>(sel.frame_event.event) || sel.frame_event.press_on_content)
      last = sel.frame_event;
    sel.frame_event = {};
    sel.frame_rows.clear();
  }
};

TEST(SelectableRow, ShiftClickReportsTheExtendFlag) {
  test::UiHarness ui;
  RowFrame f;
  ui.run(1, std::ref(f));
  const float x = 40 + f.galley->rows()[0].glyphs[4].x + 1;
  ui.move_mouse(x, 45);
  ui.modifiers(ImGuiMod_Shift, true);
  ui.mouse_button(0, true);
  ui.mouse_button(0, false);
  ui.modifiers(ImGuiMod_Shift, false);
  ui.run(6, std::ref(f));
  auto* click = std::get_if<SelectClick>(&f.last.event);
  ASSERT_NE(click, nullptr);
  EXPECT_TRUE(click->extend);
  EXPECT_EQ(click->at, (TextPosition{9, std::nullopt, 4}));
}

TEST(SelectableRow, DragFromTheCommandRowPressesAtItsOrigin) {
  test::UiHarness ui;
  RowFrame f;
  ui.run(1, std::ref(f));
  const auto& glyphs = f.galley->rows()[0].glyphs;
  ui.move_mouse(40 + glyphs[2].x + 1, 45);
  ui.mouse_button(0, true);
  ui.move_mouse(40 + glyphs[10].x + 1, 46);
  ui.move_mouse(40 + glyphs[14].x + 1, 46);
  ui.run(5, std::ref(f));
  auto* press = std::get_if<SelectPress>(&f.last.event);
  ASSERT_NE(press, nullptr);
  EXPECT_EQ(press->at, (TextPosition{9, std::nullopt, 2}));
  ui.mouse_button(0, false);
  ui.run(2, std::ref(f));
}

TEST(SelectableRow, DoubleClickInAPathSelectsItWhole) {
  test::UiHarness ui;
  RowFrame f;
  f.galley = mono_galley("cd /usr/local/bin now");
  f.row = 3;
  ui.run(1, std::ref(f));
  ui.move_mouse(40 + f.galley->rows()[0].glyphs[8].x + 1, 45);
  for (int i = 0; i < 2; ++i) {
    ui.mouse_button(0, true);
    ui.mouse_button(0, false);
  }
  ui.run(6, std::ref(f));
  auto* range = std::get_if<SelectRange>(&f.last.event);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->start, (TextPosition{9, 3, 3}));
  EXPECT_EQ(range->end, (TextPosition{9, 3, 17}));
}

}  // namespace
}  // namespace drav::block_view
