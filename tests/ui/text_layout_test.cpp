#include <gtest/gtest.h>

#include <imgui.h>

#include <array>
#include <utility>

#include "drav/ui/text_layout.h"
#include "support/ui_harness.h"

namespace {

using drav::ui::build_galley;
using drav::ui::Galley;
using drav::ui::LayoutJob;
using drav::ui::TextFormat;
using drav::ui::Vec2;

TextFormat plain(float size = 14.0f) {
  TextFormat f;
  f.font = drav::ui::monospace_font(size);
  return f;
}

LayoutJob job_of(std::string text, float wrap = std::numeric_limits<float>::infinity()) {
  LayoutJob j;
  j.append(text, plain());
  j.wrap_width = wrap;
  return j;
}

// Runs the layout inside a frame so the fonts exist.
std::shared_ptr<const Galley> laid(drav::test::UiHarness& h, const LayoutJob& j) {
  std::shared_ptr<const Galley> g;
  h.run(2, [&] { g = build_galley(j); });
  return g;
}

float advance(drav::test::UiHarness& h) {
  return laid(h, job_of("x"))->rows()[0].glyphs[0].width;
}

std::vector<std::string> row_texts(const Galley& g) {
  std::vector<std::string> out;
  for (const auto& r : g.rows()) {
    const std::size_t a = g.byte_of(r.char_begin), b = g.byte_of(r.char_end);
    out.push_back(g.job().text.substr(a, b - a));
  }
  return out;
}

TEST(TextLayout, WrapsAtWordsThenAnywhere) {
  drav::test::UiHarness h;
  const float w = advance(h);
  ASSERT_GT(w, 0.0f);
  struct Case {
    std::string text;
    float cols;
    bool anywhere;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"hello world", 8, true, {"hello ", "world"}},
      {"hello world", 20, true, {"hello world"}},
      {"abcdefghij", 4, true, {"abcd", "efgh", "ij"}},
      {"abcdefghij", 4, false, {"abcdefghij"}},
      {"a\n\nb", 20, true, {"a", "", "b"}},
      {"ab   cd", 3, true, {"ab   ", "cd"}},  // spaces hang past the edge
      {"", 10, true, {""}},
      {"line\n", 10, true, {"line", ""}},
  };
  for (const Case& c : cases) {
    LayoutJob j = job_of(c.text, w * c.cols + 0.5f);
    j.break_anywhere = c.anywhere;
    auto g = laid(h, j);
    EXPECT_EQ(row_texts(*g), c.rows) << c.text << " at " << c.cols;
  }
}

TEST(TextLayout, CharacterIndicesCountCodePoints) {
  drav::test::UiHarness h;
  auto g = laid(h, job_of("añ€😀b"));
  EXPECT_EQ(g->char_count(), 5u);
  EXPECT_EQ(g->byte_of(0), 0u);
  EXPECT_EQ(g->byte_of(2), 3u);
  EXPECT_EQ(g->byte_of(3), 6u);
  EXPECT_EQ(g->byte_of(4), 10u);
  EXPECT_EQ(g->byte_of(5), 11u);
  EXPECT_EQ(g->byte_of(99), 11u);
  ASSERT_EQ(g->rows().size(), 1u);
  EXPECT_EQ(g->rows()[0].glyphs.size(), 5u);
}

TEST(TextLayout, HitTestsRoundTrip) {
  drav::test::UiHarness h;
  const float w = advance(h);
  auto g = laid(h, job_of("one two\nthree", w * 5 + 0.5f));
  ASSERT_EQ(row_texts(*g), (std::vector<std::string>{"one ", "two", "three"}));
  // Every caret index maps to a point that maps back to it.
  for (std::size_t c = 0; c <= g->char_count(); ++c) {
    const auto place = g->caret_at(c);
    const Vec2 p{place.rect.min.x + 0.1f, place.rect.center().y};
    EXPECT_EQ(g->char_at(p), c) << "index " << c;
  }
  // A wrap point shows at the start of the next row; a line feed's end stays on its row.
  EXPECT_EQ(g->caret_at(4).row, 1u);
  EXPECT_EQ(g->caret_at(7).row, 1u);
  EXPECT_EQ(g->caret_at(8).row, 2u);
  // Outside the text: above goes to the first row, below to the last, right to the row end.
  EXPECT_EQ(g->char_at({w * 1.2f, -50.0f}), 1u);
  EXPECT_EQ(g->char_at({w * 100.0f, 1000.0f}), g->char_count());
  EXPECT_EQ(g->char_at({w * 100.0f, g->rows()[1].top + 1}), 7u);
  // Clicking right of a wrapped row stays on that row, before its hanging space.
  EXPECT_EQ(g->char_at({w * 100.0f, 1.0f}), 3u);
  EXPECT_EQ(g->caret_at(3).row, 0u);
}

TEST(TextLayout, SectionsSetRowHeightAndBottomAlignment) {
  drav::test::UiHarness h;
  LayoutJob j;
  TextFormat small = plain(10.0f);
  small.align_bottom = true;
  TextFormat tall = plain(20.0f);
  tall.line_height = 26.0f;
  j.append("ab", small);
  j.append("CD", tall);
  j.append("\nx", small);
  auto g = laid(h, j);
  ASSERT_EQ(g->rows().size(), 2u);
  EXPECT_FLOAT_EQ(g->rows()[0].height, 26.0f);
  EXPECT_FLOAT_EQ(g->rows()[1].height, 10.0f);
  EXPECT_FLOAT_EQ(g->rows()[0].glyphs[0].y, 16.0f);  // bottom-aligned in the tall row
  EXPECT_FLOAT_EQ(g->rows()[0].glyphs[2].y, 0.0f);
  EXPECT_FLOAT_EQ(g->size().y, 36.0f);
  EXPECT_EQ(g->rows()[0].glyphs[2].section, 1u);
  // The larger font advances further.
  EXPECT_GT(g->rows()[0].glyphs[2].width, g->rows()[0].glyphs[0].width * 1.5f);
}

TEST(TextLayout, RangeRectsCoverSelectedRows) {
  drav::test::UiHarness h;
  const float w = advance(h);
  auto g = laid(h, job_of("ab\n\ncd", 1000));
  auto rects = g->range_rects(1, 6);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_NEAR(rects[0].min.x, w, 0.01f);
  EXPECT_GT(rects[1].width(), 0.0f);  // the empty line still shows
  EXPECT_NEAR(rects[2].max.x, 2 * w, 0.01f);
  EXPECT_TRUE(g->range_rects(3, 3).empty());
  EXPECT_EQ(g->range_rects(6, 1).size(), 3u);
}

TEST(TextLayout, PaintEmitsGlyphsBackgroundAndUnderline) {
  drav::test::UiHarness h;
  LayoutJob j;
  TextFormat f = plain();
  f.background = drav::ui::rgb(10, 20, 30);
  f.underline = drav::ui::Stroke{1.0f, drav::ui::rgb(200, 0, 0)};
  j.append("ab c", f);
  int vertices = 0;
  h.run(2, [&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int before = list->VtxBuffer.Size;
    build_galley(j)->paint(list, {10, 10});
    vertices = list->VtxBuffer.Size - before;
  });
  // Three glyph quads, a background quad and an underline quad; the space draws nothing.
  EXPECT_EQ(vertices, 5 * 4);
}

// An italic glyph is the upright quad with its top moved right of its bottom; the text takes
// the same room either way.
TEST(TextLayout, ItalicGlyphsLeanRightAboutTheBaseline) {
  drav::test::UiHarness h;
  auto quad_of = [&](bool italics) {
    LayoutJob j;
    TextFormat f = plain();
    f.italics = italics;
    j.append("l", f);
    std::array<ImVec2, 4> q{};
    float width = 0;
    h.run(2, [&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int before = list->VtxBuffer.Size;
      auto g = build_galley(j);
      g->paint(list, {10, 10});
      width = g->rows()[0].glyphs[0].width;
      if (list->VtxBuffer.Size - before == 4)
        for (int i = 0; i < 4; ++i) q[std::size_t(i)] = list->VtxBuffer[before + i].pos;
    });
    return std::pair{q, width};
  };
  const auto [upright, upright_width] = quad_of(false);
  const auto [slanted, slanted_width] = quad_of(true);
  // Vertices: top-left, top-right, bottom-right, bottom-left.
  ASSERT_GT(upright[2].y, upright[0].y);
  EXPECT_FLOAT_EQ(upright[0].x, upright[3].x);
  EXPECT_GT(slanted[0].x, slanted[3].x);
  EXPECT_FLOAT_EQ(slanted[0].x - slanted[3].x, slanted[1].x - slanted[2].x);
  EXPECT_NEAR(slanted[0].x - slanted[3].x, 0.25f * (slanted[3].y - slanted[0].y), 1e-3f);
  EXPECT_FLOAT_EQ(slanted[0].y, upright[0].y);
  EXPECT_FLOAT_EQ(slanted[2].y, upright[2].y);
  EXPECT_FLOAT_EQ(slanted_width, upright_width);
}

TEST(TextLayout, MemoCacheDropsEntriesUnusedForAFrame) {
  drav::test::UiHarness h;
  const LayoutJob a = job_of("alpha"), b = job_of("beta");
  std::shared_ptr<const Galley> first, again;
  h.run(2, [&] { (void)drav::ui::layout_text(a); });
  h.run(1, [&] {
    first = drav::ui::layout_text(a);
    again = drav::ui::layout_text(a);
    (void)drav::ui::layout_text(b);
  });
  EXPECT_EQ(first.get(), again.get());
  h.run(1, [&] { (void)drav::ui::layout_text(b); });  // a unused for this frame
  std::size_t entries = 0;
  std::shared_ptr<const Galley> later;
  h.run(1, [&] {
    later = drav::ui::layout_text(b);
    entries = drav::ui::layout_cache_stats().entries;
  });
  EXPECT_EQ(entries, 1u);
  std::shared_ptr<const Galley> rebuilt;
  h.run(1, [&] { rebuilt = drav::ui::layout_text(a); });
  EXPECT_NE(rebuilt.get(), first.get());
  // A changed request is a different entry.
  LayoutJob narrow = a;
  narrow.wrap_width = 10;
  std::shared_ptr<const Galley> n;
  h.run(1, [&] { n = drav::ui::layout_text(narrow); });
  EXPECT_NE(n.get(), rebuilt.get());
}

}  // namespace
