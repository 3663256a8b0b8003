/*
 * Drives the agent pane's paint helpers with a RecordingPainter and checks the shapes they leave
 * there, by type, count, position and colour. Helpers that only turn numbers into geometry are
 * called directly; those that measure text or keep a strength from frame to frame run inside
 * UiHarness frames. The painter keeps its shapes in drawing order, so an index into a list also
 * fixes which pass or part was drawn first. The card header cases at the end build a CardHeader by
 * hand and read back its texts, icon and chevron.
 */
#include "agent/ui/helpers/paint_helpers.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "agent/ui/helpers/card_chrome.h"
#include "agent/ui/helpers/text_fit.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;
using drav::ui::RecordingPainter;
using drav::ui::Rgba;
using drav::ui::Vec2;

// The three channels differ, so a helper that swaps two of them fails the colour comparisons.
constexpr Rgba kInk{10, 20, 30, 255};

// The centre is (50, 60) and the outer radius 10, so point 0 at (50, 50) is the top, since y grows
// downward. Points run clockwise on the screen with the even ones outside: 2 is the right tip at
// (60, 60), 6 the left one at x 40.
TEST(PaintHelpers, SparkleHasEightPointsFirstAboveTheCentre) {
  RecordingPainter p;
  paint_sparkle(p, kInk, 50, 60, 10, 0);
  const auto polys = p.all<drav::ui::PolygonShape>();
  ASSERT_EQ(polys.size(), 1u);
  const auto& pts = polys[0].points;
  ASSERT_EQ(pts.size(), 8u);
  EXPECT_EQ(polys[0].fill, kInk);
  EXPECT_FALSE(polys[0].stroke.visible());
  EXPECT_NEAR(pts[0].x, 50, 1e-4);
  EXPECT_NEAR(pts[0].y, 50, 1e-4);
  // Inner points at 0.38 r, half-way between the outer ones.
  const float h = 3.8f / std::numbers::sqrt2_v<float>;
  // h is 3.8 / √2, about 2.69: the inner radius split evenly over x and y, which puts this point
  // near (52.69, 57.31).
  EXPECT_NEAR(pts[1].x, 50 + h, 1e-4);
  EXPECT_NEAR(pts[1].y, 60 - h, 1e-4);
  EXPECT_NEAR(pts[2].x, 60, 1e-4);
  EXPECT_NEAR(pts[2].y, 60, 1e-4);
  EXPECT_NEAR(pts[6].x, 40, 1e-4);
}

// Kind 6 and any tried value past it, up to 255 as the largest a uint8_t holds, take the same
// fallback instead of painting nothing.
TEST(PaintHelpers, IconKindsAboveSixAreThreeDots) {
  for (int kind : {6, 7, 255}) {
    RecordingPainter p;
    paint_icon(p, std::uint8_t(kind), kInk, 20, 30);
    const auto dots = p.all<drav::ui::CircleShape>();
    ASSERT_EQ(dots.size(), 3u) << kind;
    // The total equals the number of dots, so no other kind of shape was painted beside them.
    EXPECT_EQ(p.shapes().size(), 3u);
    const std::vector<Vec2> want = {{16, 30}, {20, 30}, {24, 30}};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(dots[i].center, want[i]);
      EXPECT_EQ(dots[i].radius, 1.5f);
      EXPECT_EQ(dots[i].fill, kInk);
    }
  }
}

TEST(PaintHelpers, ToolIconShapes) {
  // After the kind, each column is the count of one shape type. The row {1, 5, 1, 0, 0, 0} reads:
  // kind 1 paints five lines, four of text and one pencil, plus one polyline for the page.
  struct Case {
    int kind;
    std::size_t lines, polylines, circles, rects, polygons;
  };
  // read: page + 4 lines; write: page + 4 lines + pencil; command: frame, chevron, underscore;
  // web: circle, equator, meridian; agent: the sparkle.
  const std::vector<Case> cases = {
      {0, 4, 1, 0, 0, 0}, {1, 5, 1, 0, 0, 0}, {2, 1, 1, 0, 1, 0}, {4, 1, 1, 1, 0, 0}, {5, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    RecordingPainter p;
    paint_icon(p, std::uint8_t(c.kind), kInk, 0, 0);
    EXPECT_EQ(p.all<drav::ui::LineShape>().size(), c.lines) << c.kind;
    EXPECT_EQ(p.all<drav::ui::PolylineShape>().size(), c.polylines) << c.kind;
    EXPECT_EQ(p.all<drav::ui::CircleShape>().size(), c.circles) << c.kind;
    EXPECT_EQ(p.all<drav::ui::RectShape>().size(), c.rects) << c.kind;
    EXPECT_EQ(p.all<drav::ui::PolygonShape>().size(), c.polygons) << c.kind;
  }
  // Counts alone would accept a misshapen globe, so its meridian is checked by coordinates too.
  // Sixteen steps with both ends give 17 points; point 0 is the right side at x 2.4 and point 4, a
  // quarter turn on, the bottom at y 5.5.
  RecordingPainter web;
  paint_icon(web, 4, kInk, 0, 0);
  const auto meridian = web.all<drav::ui::PolylineShape>()[0];
  ASSERT_EQ(meridian.points.size(), 17u);
  EXPECT_TRUE(meridian.closed);
  EXPECT_NEAR(meridian.points[4].y, 5.5f, 1e-4);
  EXPECT_NEAR(meridian.points[0].x, 2.4f, 1e-4);
}

TEST(PaintHelpers, DocumentGlyphPage) {
  RecordingPainter p;
  paint_document_glyph(p, kInk, 10, 10, 5);
  const auto page = p.all<drav::ui::PolylineShape>();
  ASSERT_EQ(page.size(), 1u);
  const float e = 0.78f * 5;
  // With half-height 5, e is 3.9, so the page spans x 6.1 to 13.9 and y 5 to 15. Its top right
  // corner is cut from (11.65, 5) to (13.9, 7.25), which is why there are five points and not
  // four.
  const std::vector<Vec2> want = {{10 - e, 5}, {10 + 1.65f, 5}, {10 + e, 10 - 2.75f}, {10 + e, 15}, {10 - e, 15}};
  ASSERT_EQ(page[0].points.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(page[0].points[i].x, want[i].x, 1e-4) << i;
    EXPECT_NEAR(page[0].points[i].y, want[i].y, 1e-4) << i;
  }
  EXPECT_EQ(page[0].stroke.width, 1.3f);
}

TEST(PaintHelpers, SmallTriangleIsAnOpenChevron) {
  RecordingPainter p;
  // The chevron is centred in the rect, here at (10, 5), and reaches 4 points to each side and 2.2
  // up and down. Its middle point is the lowest, so it points down.
  paint_small_triangle(p, drav::ui::Rect{{0, 0}, {20, 10}});
  const auto lines = p.all<drav::ui::PolylineShape>();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(lines[0].closed);
  const std::vector<Vec2> want = {{6, 2.8f}, {10, 7.2f}, {14, 2.8f}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(lines[0].points[i].x, want[i].x, 1e-4);
    EXPECT_NEAR(lines[0].points[i].y, want[i].y, 1e-4);
  }
  EXPECT_EQ(lines[0].stroke.width, 1.4f);
}

TEST(PaintHelpers, HoverWashFadesInAndOut) {
  drav::test::UiHarness h;
  const drav::ui::Rect r{{10, 10}, {110, 40}};
  RecordingPainter p;
  std::vector<float> strengths;
  // Clearing the painter in every frame leaves just the latest frame's shapes to look at. The id
  // 42 stays the same throughout, because the strength reached so far is carried from one frame to
  // the next under it.
  auto frame = [&](bool hovered) {
    h.run(1, [&] {
      p.clear();
      strengths.push_back(paint_hover_wash(p, 42, r, hovered, kInk));
    });
  };
  frame(false);
  EXPECT_TRUE(p.shapes().empty());
  // Hovered: the wash rises over 0.12 s (about 7 frames of 1/60 s).
  for (int i = 0; i < 4; ++i) frame(true);
  // Four frames are about 0.067 s, roughly half of the rise, so the fill must be partly
  // transparent. An instant wash would already show 255 here.
  const auto mid = p.all<drav::ui::RectShape>();
  ASSERT_EQ(mid.size(), 1u);
  EXPECT_EQ(mid[0].rounding, 6.0f);
  EXPECT_GT(mid[0].fill.a, 0);
  EXPECT_LT(mid[0].fill.a, 255);
  // Nine hovered frames in all make 0.15 s, past the 0.12 s rise, so the strength has reached its
  // end.
  for (int i = 0; i < 5; ++i) frame(true);
  EXPECT_EQ(p.all<drav::ui::RectShape>()[0].fill.a, 255);
  // Away: gone after 0.12 s, and nothing is painted once the strength is at most 0.01.
  for (int i = 0; i < 8; ++i) frame(false);
  EXPECT_LE(strengths.back(), 0.01f);
  EXPECT_TRUE(p.shapes().empty());
}

TEST(PaintHelpers, ShimmerBandOfANarrowTextIsEighteenPoints) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    RecordingPainter p;
    const drav::ui::FontId font = drav::ui::proportional_font(12);
    // Phase 0: the band's centre sits at left − B / 2.
    const float w = paint_shimmer_text(p, "Hi", font, kInk, Rgba{255, 255, 255, 255}, 100, 50, 0.0);
    // The band is 0.34 of the text's width but at least 18 points. The minimum applies below about
    // 52.9 points of text, and the widths expected below hold only there.
    ASSERT_LT(w, 18 / 0.34f);
    const auto clips = p.all<drav::ui::ClipShape>();
    ASSERT_EQ(clips.size(), 4u);  // two passes, each pushed and popped
    // Push and pop are both recorded, so entries 0 and 2 are the pushes: first the soft pass, 1.6
    // × 18 = 28.8 points wide, then the bright one of 18.
    EXPECT_NEAR(clips[0].rect.width(), 1.6f * 18, 1e-3);
    EXPECT_NEAR(clips[2].rect.width(), 18, 1e-3);
    EXPECT_NEAR(clips[2].rect.center().x, 100 - 9, 1e-3);
    const auto texts = p.all<drav::ui::TextShape>();
    // The base text comes first, then one copy under each clip; drawn in another order, the base
    // would cover the highlight.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].color.a, 115);  // 0.45 of the highlight
    EXPECT_EQ(texts[2].color.a, 255);

    // A band wholly outside the clip paints only the base text.
    RecordingPainter q;
    // The wider pass is centred at x 91 and ends near 105, well short of the clip's left edge at
    // 300. The base text lies outside as well and is still recorded, once.
    paint_shimmer_text(q, "Hi", font, kInk, Rgba{255, 255, 255, 255}, 100, 50, 0.0,
                       drav::ui::Rect{{300, 0}, {400, 100}});
    EXPECT_EQ(q.all<drav::ui::TextShape>().size(), 1u);
    EXPECT_TRUE(q.all<drav::ui::ClipShape>().empty());
  });
}

// The first call for a key notes how many items exist, and those show at full strength at once.
// Only an index past that baseline fades in, so opening a long list does not animate all of it.
TEST(PaintHelpers, FadeBaselineOldItemsStayNewOnesFadeIn) {
  drav::test::UiHarness h;
  std::vector<float> seen;
  h.run(1, [&] {
    for (std::size_t i = 0; i < 3; ++i) seen.push_back(paint_fade_baseline(1, 2, i, 3));
  });
  EXPECT_EQ(seen, (std::vector<float>{1, 1, 1}));
  // A fourth item: invisible in the frame it appears, then rising to 1 within 0.22 s.
  float first = -1, last = -1;
  int frames_to_full = 0;
  h.run(1, [&] { first = paint_fade_baseline(1, 2, 3, 4); });
  EXPECT_EQ(first, 0.0f);
  // The fade must request its next frame itself; in a window that repaints on demand the new item
  // would otherwise stay invisible.
  EXPECT_TRUE(h.repaint_deadline().has_value());
  // The limit of 20 frames ends the loop even if the fade never completes; the checks after it
  // then fail.
  for (int i = 0; i < 20 && last < 1.0f; ++i) {
    h.run(1, [&] { last = paint_fade_baseline(1, 2, 3, 4); });
    ++frames_to_full;
    if (i == 0) {
      EXPECT_GT(last, 0.0f);
    }
  }
  EXPECT_EQ(last, 1.0f);
  EXPECT_LE(frames_to_full, 14);  // 0.22 s at 60 frames a second, with a frame's rounding
  // Other key parts keep their own baseline.
  float other = -1;
  // Index 3 of 4 was new under key (1, 2), but (9, 2) is first seen with four items, so the same
  // index belongs to its baseline.
  h.run(1, [&] { other = paint_fade_baseline(9, 2, 3, 4); });
  EXPECT_EQ(other, 1.0f);
}

// The title starts 29 points in, which leaves 21 of the 50. That is below the title's minimum room
// of 24, so it is cut with an ellipsis to at most 24 and nothing remains for the detail.
TEST(CardHeader, NarrowHeaderCutsTheTitleToTwentyFourPointsAndDropsTheDetail) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    RecordingPainter p;
    CardHeader c;
    c.rect = drav::ui::Rect{{0, 0}, {50, 24}};
    c.icon_colour = kInk;
    c.tool_name = "search_files_everywhere";
    c.detail = "needle";
    draw_card_header(p, c, 0.0, 15);
    const auto texts = p.all<drav::ui::TextShape>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].font, drav::ui::proportional_font(13));
    EXPECT_LE(drav::ui::text_width(texts[0].text, texts[0].font), 24.0f);
    EXPECT_TRUE(texts[0].text.find("…") != std::string::npos);
    // The title's left edge sits at x0 + 29.
    EXPECT_NEAR(texts[0].anchor.x - drav::ui::text_width(texts[0].text, texts[0].font) / 2, 29, 1e-3);
  });
}

TEST(CardHeader, TitleAndDetailByKind) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    struct Case {
      std::string tool, detail;
      std::vector<std::string> texts;
      drav::ui::FontFamily family;
    };
    // For run_command the detail replaces the tool name, in monospace, with each run of blanks or
    // line breaks turned into one space. With no detail the tool name stays, in the proportional
    // font. Both "read_file" and "Read file" become "Read".
    const std::vector<Case> cases = {
        {"run_command", "ls   -la\n/tmp", {"ls -la /tmp"}, drav::ui::FontFamily::Monospace},
        {"run_command", "", {"run_command"}, drav::ui::FontFamily::Proportional},
        {"read_file", "src/main.cpp", {"Read", "src/main.cpp"}, drav::ui::FontFamily::Proportional},
        {"Read file", "hello.py", {"Read", "hello.py"}, drav::ui::FontFamily::Proportional},
        {"Edit", "hello.py", {"Edit", "hello.py"}, drav::ui::FontFamily::Proportional},
        {"grep", "needle", {"grep", "needle"}, drav::ui::FontFamily::Proportional},
    };
    for (const Case& c : cases) {
      RecordingPainter p;
      CardHeader hd;
      hd.rect = drav::ui::Rect{{0, 0}, {600, 28}};
      hd.icon_text = "✓";
      hd.icon_colour = kInk;
      hd.tool_name = c.tool;
      hd.detail = c.detail;
      draw_card_header(p, hd, 0.0, 15);
      const auto texts = p.all<drav::ui::TextShape>();
      ASSERT_EQ(texts.size(), c.texts.size()) << c.tool;
      for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].text, c.texts[i]);
      EXPECT_EQ(texts[0].font.family, c.family) << c.tool;
      EXPECT_EQ(texts[0].color, primary_text_color());
      // A read or write card's path is part of its title; another tool's detail is muted.
      const bool title_path = c.tool.find("ead") != std::string::npos || c.tool == "Edit";
      if (texts.size() > 1) {
        EXPECT_EQ(texts[1].color, title_path ? primary_text_color() : secondary_text_color()) << c.tool;
      }
      // "✓" is a drawn check mark.
      const auto ticks = p.all<drav::ui::PolylineShape>();
      ASSERT_EQ(ticks.size(), 1u);
      // The icon is centred at x 10 and half the header's height, 28 / 2 = 14, so the mark starts
      // at (5.35, 14).
      EXPECT_EQ(ticks[0].points[0], (Vec2{10 - 4.65f, 14}));
    }
  });
}

// A change's card names the verb, the path and the line counts; a narrow one keeps the path.
TEST(CardHeader, ChangeCountsFollowThePath) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    struct Case {
      float width;
      std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {600, {"Write", "hello.py", "+1", "\u22121"}},
        {29 + 4 + 70, {"hello.py"}},
    };
    for (const Case& c : cases) {
      RecordingPainter p;
      CardHeader hd;
      hd.rect = drav::ui::Rect{{0, 0}, {c.width, 24}};
      hd.icon_text = "\u2713";
      hd.icon_colour = kInk;
      hd.tool_name = "Write file";
      hd.detail = "hello.py";
      hd.adds = 1;
      hd.dels = 1;
      draw_card_header(p, hd, 0.0, 15);
      const auto texts = p.all<drav::ui::TextShape>();
      ASSERT_EQ(texts.size(), c.texts.size()) << c.width;
      for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].text, c.texts[i]) << c.width;
      if (texts.size() == 4) {
        EXPECT_EQ(texts[2].color, drav::ui::success_color());
        EXPECT_EQ(texts[3].color, drav::ui::error_color());
        // Left to right, each after the one before.
        for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_GT(texts[i].anchor.x, texts[i - 1].anchor.x);
      }
    }
  });
}

TEST(CardHeader, SpinnerAndChevron) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    RecordingPainter p;
    CardHeader hd;
    hd.rect = drav::ui::Rect{{0, 0}, {300, 20}};
    hd.icon_colour = kInk;
    hd.tool_name = "task";
    hd.running = true;
    hd.chevron_mode = 1;
    hd.open_fraction = 1;
    draw_card_header(p, hd, 0.0, 15);
    const auto dots = p.all<drav::ui::CircleShape>();
    // The eight dots stand on a ring of radius 5.5 around (10, 10). Dot 0 is on the right at x
    // 15.5, and dot 2, a quarter turn clockwise, at the bottom.
    ASSERT_EQ(dots.size(), 8u);
    EXPECT_NEAR(dots[0].center.x, 15.5f, 1e-4);
    EXPECT_NEAR(dots[2].center.y, 15.5f, 1e-4);
    // At time 0 dot i has strength i / 8 × 0.88 + 0.12.
    EXPECT_EQ(dots[0].fill.a, 31);
    // Dot 4 is half-way along the ramp: 0.5 × 0.88 + 0.12 = 0.56, an alpha of 143.
    EXPECT_EQ(dots[4].fill.a, std::uint8_t(std::lround(255 * (0.5 * 0.88 + 0.12))));
    const auto chevron = p.all<drav::ui::LineShape>();
    ASSERT_EQ(chevron.size(), 2u);
    // Open: turned a quarter clockwise, so it points down from (R − 6, cy).
    EXPECT_NEAR(chevron[0].b.x, 290, 1e-4);
    // The first line ends 1.98 below the header's middle at y 10, where the tip of a chevron
    // pointing down belongs.
    EXPECT_NEAR(chevron[0].b.y, 11.98f, 1e-4);
  });
}

}  // namespace
