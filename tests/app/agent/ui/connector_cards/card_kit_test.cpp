/*
 * Checks the building blocks of connector cards by the shapes they paint: chips, pills, headers,
 * stat grids, diff and log boxes, links, connector marks, sparklines and price changes. Kit runs a
 * callback inside harness frames and hands it a CardUi that paints into a recorder, which the test
 * then reads for positions, colours and fonts. The marks need no frame and paint straight into a
 * recorder. Theme mode, link opener and environment are shared by the whole process, so a test
 * that changes them puts them back.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "agent/ui/connector_cards/card_kit.h"
#include "agent/ui/connector_cards/connector_marks.h"
#include "agent/ui/connector_cards/card_change_text.h"
#include "agent/ui/connector_cards/sparkline.h"
#include "agent/ui/helpers/link_feedback.h"
#include "app/chrome/external_open.h"
#include "card_test_support.h"
#include "drav/ui/widgets.h"

namespace {

using namespace drav;
using namespace drav::cards;
using ui::RectShape;
using ui::Rgba;
using ui::TextShape;

// Runs `draw` in `frames` harness frames with a fresh card region each frame.
struct Kit {
  // The harness takes its options when it is constructed, so the theme has to be settled here;
  // options is static because it runs before any member exists.
  explicit Kit(bool light = false) : h(options(light)) {}
  static drav::test::HarnessOptions options(bool light) {
    drav::test::HarnessOptions o;
    o.light = light;
    return o;
  }
  template <class F>
  void run(F draw, int frames = 1) {
    h.run(frames, [&] {
      // Clearing in every frame leaves only the last frame's shapes, so the counts in the tests do
      // not grow with the number of frames.
      rec.clear();
      CardUi ui(3, &rec, &drav::cards::samples::fixed_clock());
      draw(ui);
    });
  }
  drav::test::UiHarness h;
  ui::RecordingPainter rec;
};

TEST(CardKit, EmptyChipIsTwelveByEighteen) {
  Kit k;
  k.run([](CardUi& ui) { card_chip(ui, ""); });
  const auto rects = k.rec.all<RectShape>();
  ASSERT_EQ(rects.size(), 1u);
  // With no text only the padding is left, 6 px on either side; the next test adds the text width
  // to the same 12 px.
  EXPECT_FLOAT_EQ(rects[0].rect.width(), 12.0f);
  EXPECT_FLOAT_EQ(rects[0].rect.height(), 18.0f);
  EXPECT_FLOAT_EQ(rects[0].rounding, 5.0f);
  EXPECT_EQ(rects[0].fill, ui::rgb(42, 42, 42));
  EXPECT_EQ(rects[0].stroke, (ui::Stroke{1.0f, ui::rgb(42, 42, 42)}));
  EXPECT_TRUE(k.rec.all<TextShape>().empty());
}

TEST(CardKit, ChipTextIsCentredAndMeasured) {
  Kit k;
  float w = 0;
  k.run([&](CardUi& ui) {
    // Measured in the same frame and font as the chip, so the expected width follows the loaded
    // font instead of a fixed number.
    w = ui::text_width("main", ui::monospace_font(10.5f));
    card_code_chip(ui, "main");
  });
  const auto rects = k.rec.all<RectShape>();
  const auto texts = k.rec.all<TextShape>();
  ASSERT_EQ(rects.size(), 1u);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_GT(w, 0.0f);
  EXPECT_FLOAT_EQ(rects[0].rect.width(), w + 12.0f);
  // A text shape is anchored at its centre, so equal centres mean that the text sits in the middle
  // of the chip.
  EXPECT_EQ(texts[0].anchor, rects[0].rect.center());
  EXPECT_EQ(texts[0].font, ui::monospace_font(10.5f));
  EXPECT_EQ(texts[0].color, ui::rgb(230, 230, 230));
}

TEST(CardKit, PillFillIsTheTextColourAtEighteenPercent) {
  struct Case {
    bool light;
    Rgba text, fill;
  } cases[] = {{false, ui::rgb(180, 250, 114), Rgba{180, 250, 114, 46}},
               {true, ui::rgb(15, 110, 42), Rgba{15, 110, 42, 46}}};
  for (const Case& c : cases) {
    Kit k(c.light);
    k.run([](CardUi& ui) { card_tone_pill(ui, "ready", card_positive()); });
    const auto rects = k.rec.all<RectShape>();
    const auto texts = k.rec.all<TextShape>();
    ASSERT_EQ(rects.size(), 1u);
    // 18 % of 255 is 45.9, which rounds to the alpha of 46 used in the table.
    EXPECT_EQ(rects[0].fill, c.fill);
    EXPECT_FALSE(rects[0].stroke.visible());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].color, c.text);
    EXPECT_EQ(texts[0].font, ui::proportional_font(10.5f));
  }
}

TEST(CardKit, HeaderBadgeTitleAndSubtitleInBothThemes) {
  struct Case {
    bool light;
    Rgba badge, strong, muted;
  } cases[] = {{false, Rgba{129, 147, 255, 36}, ui::rgb(230, 230, 230), ui::rgb(155, 155, 155)},
               {true, Rgba{2, 38, 251, 36}, ui::rgb(23, 24, 27), ui::rgb(95, 97, 103)}};
  for (const Case& c : cases) {
    Kit k(c.light);
    float sub_w = 0, right = 0;
    k.run([&](CardUi& ui) {
      sub_w = ui::text_width("acme/web", ui::proportional_font(10.5f));
      // Must be read before card_header moves the cursor.
      right = ImGui::GetCursorScreenPos().x + ui.available_width();
      card_header(ui, "stripe", "Charges", "acme/web");
    });
    const auto rects = k.rec.all<RectShape>();
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0].fill, c.badge);
    EXPECT_FLOAT_EQ(rects[0].rect.width(), 20.0f);
    EXPECT_FLOAT_EQ(rects[0].rect.height(), 20.0f);
    EXPECT_FLOAT_EQ(rects[0].rounding, 6.0f);
    const auto texts = k.rec.all<TextShape>();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Charges");
    EXPECT_EQ(texts[0].font, ui::bold_font(12.5f));
    EXPECT_EQ(texts[0].color, c.strong);
    EXPECT_EQ(texts[1].color, c.muted);
    // The anchor is the subtitle's centre; half its width further right is its right edge, which
    // must stop 2 px short of the available width.
    EXPECT_NEAR(texts[1].anchor.x + sub_w / 2, right - 2.0f, 0.01);
    // Title's left edge is 28 px from the badge's.
    const float title_w = texts[0].anchor.x - rects[0].rect.min.x - 28.0f;
    // The anchor is the title's centre, so what remains after the 28 px is the distance from its
    // left edge to its middle.
    EXPECT_GT(title_w, 0.0f);
  }
  Kit k;
  // An empty subtitle records no text shape at all, leaving the title alone.
  k.run([](CardUi& ui) { card_header(ui, "github", "Issues", ""); });
  EXPECT_EQ(k.rec.all<TextShape>().size(), 1u);
}

TEST(CardKit, ThemeSwitchShowsInTheNextFrame) {
  Kit k;
  std::vector<Rgba> fills;
  int frame = 0;
  k.run([&](CardUi& ui) {
    // The first frame runs in mode 0 and the second in mode 1. The pill must take its colour while
    // drawing; a colour kept from the first frame would show up in fills[1].
    ui::set_theme_mode(frame++ == 0 ? 0 : 1);
    card_tone_pill(ui, "open", card_accent());
    // Saved inside the callback, because the recorder is cleared before the second frame.
    fills.push_back(k.rec.all<RectShape>().back().fill);
  }, 2);
  // The mode is global, so later tests would otherwise start in the light theme.
  ui::set_theme_mode(0);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0], (Rgba{129, 147, 255, 46}));
  EXPECT_EQ(fills[1], (Rgba{2, 38, 251, 46}));
}

TEST(CardKit, StatGridKeepsShownStatsInRowsOfEqualTiles) {
  const std::vector<CardStat> stats = {{"open", "1.00"},  {"high", "null"}, {"low", "2.00"}, {"close", ""},
                                       {"volume", "3"},   {"beta", "4"},    {"eps", "5"}};
  // Values that are empty or "null" are dropped before the rows are filled. Seven stats lose
  // "high" and "close", and the other five make rows of three and two, with "low" moving up to
  // second place.
  const auto rows = stat_grid_rows(stats, 3);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[1].size(), 2u);
  EXPECT_EQ(rows[0][1]->label, "low");
  EXPECT_EQ(rows[1][1]->label, "eps");
  // Zero columns act like one, giving five rows of one tile.
  EXPECT_EQ(stat_grid_rows(stats, 0).size(), 5u);
  EXPECT_EQ(stat_grid_rows(stats, 1).size(), 5u);

  Kit k;
  k.run([&](CardUi& ui) { card_stat_grid(ui, stats, 3); });
  const auto tiles = k.rec.all<RectShape>();
  ASSERT_EQ(tiles.size(), 5u);
  for (const auto& t : tiles) {
    // The two tiles of the last row keep the width of a three-column tile instead of stretching
    // over the row.
    EXPECT_FLOAT_EQ(t.rect.width(), tiles[0].rect.width());
    EXPECT_FLOAT_EQ(t.rect.height(), 40.0f);
    EXPECT_FLOAT_EQ(t.rounding, 7.0f);
  }
  EXPECT_FLOAT_EQ(tiles[1].rect.min.x - tiles[0].rect.max.x, 6.0f);
  EXPECT_FLOAT_EQ(tiles[3].rect.min.x, tiles[0].rect.min.x);
  EXPECT_GT(tiles[3].rect.min.y, tiles[0].rect.max.y);
  const auto texts = k.rec.all<TextShape>();
  // Each of the five tiles records its label and then its value, so even indexes are labels and
  // odd ones are values.
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts[0].text, "OPEN");
  EXPECT_EQ(texts[0].font, ui::proportional_font(9.0f));
  EXPECT_EQ(texts[1].text, "1.00");
  EXPECT_EQ(texts[1].font, ui::bold_font(12.0f));
}

TEST(CardKit, LongTileValueEndsInAnEllipsis) {
  const std::vector<CardStat> stats = {{"description", std::string(400, 'x')}};
  Kit k;
  k.run([&](CardUi& ui) { card_stat_grid(ui, stats, 4); });
  const auto texts = k.rec.all<TextShape>();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[1].text.ends_with("\u2026")) << texts[1].text;
  // The ellipsis takes three bytes in UTF-8, so a size below 400 means that at least four letters
  // were cut.
  EXPECT_LT(texts[1].text.size(), 400u);
}

TEST(CardKit, DiffLinesAreColouredByTheirStart) {
  struct Case {
    const char* line;
    Rgba dark, light;
  } cases[] = {
      {"+++ b/src/main.cpp", ui::rgb(155, 155, 155), ui::rgb(95, 97, 103)},
      {"--- a/src/main.cpp", ui::rgb(155, 155, 155), ui::rgb(95, 97, 103)},
      {"diff --git a/x b/x", ui::rgb(155, 155, 155), ui::rgb(95, 97, 103)},
      {"index 83db48f..bf269f4 100644", ui::rgb(155, 155, 155), ui::rgb(95, 97, 103)},
      {"--", ui::rgb(232, 160, 164), ui::rgb(176, 43, 50)},
      {"-removed", ui::rgb(232, 160, 164), ui::rgb(176, 43, 50)},
      {"+added", ui::rgb(88, 214, 141), ui::rgb(13, 107, 56)},
      {"@@ -1,3 +1,4 @@", ui::rgb(201, 142, 242), ui::rgb(123, 59, 168)},
      {" context", ui::rgb(162, 162, 162), ui::rgb(85, 88, 95)},
      {"", ui::rgb(162, 162, 162), ui::rgb(85, 88, 95)},
  };
  // File headers share their first character with changed lines, so "+++" and "---" must be
  // recognised before "+" and "-". Two dashes are not enough for a header: "--" is a removed line.
  for (const Case& c : cases) {
    ui::set_theme_mode(0);
    EXPECT_EQ(diff_line_colour(c.line), c.dark) << c.line;
    ui::set_theme_mode(1);
    EXPECT_EQ(diff_line_colour(c.line), c.light) << c.line;
  }
  ui::set_theme_mode(0);
}

TEST(CardKit, DiffAndLogBoxesCutAtTheirLimit) {
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "+line " + std::to_string(i) + "\r\n";
  Kit k;
  // Twelve lines with a limit of 10 give ten line shapes and one note that counts the remaining
  // two. The "\r" of each line ending must not reach the text.
  k.run([&](CardUi& ui) { card_diff_box(ui, twelve, 10); });
  auto texts = k.rec.all<TextShape>();
  ASSERT_EQ(texts.size(), 11u);
  EXPECT_EQ(texts[0].text, "+line 0");
  EXPECT_EQ(texts[9].text, "+line 9");
  EXPECT_EQ(texts[10].text, "\u2026 2 more lines");
  EXPECT_EQ(texts[10].font, ui::proportional_font(10.5f));
  const auto frame = k.rec.all<RectShape>();
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_EQ(frame[0].fill, ui::rgb(14, 14, 14));
  // Eleven lines, note included, at 10.5 px each plus 14 px of frame make 129.5 px.
  EXPECT_FLOAT_EQ(frame[0].rect.height(), 14.0f + 11 * 10.5f);

  k.run([&](CardUi& ui) { card_diff_box(ui, "a\nb\nc\n", 10); });
  texts = k.rec.all<TextShape>();
  // The newline at the end closes the third line and does not open an empty fourth.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2].text, "c");

  k.run([&](CardUi& ui) { card_log_box(ui, "one\ntwo\nthree", 2); });
  texts = k.rec.all<TextShape>();
  // The log box records its lines as one text with newlines in it, unlike the diff box, where each
  // line has its own colour and shape.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "one\ntwo");
  EXPECT_EQ(texts[0].color, ui::rgb(162, 162, 162));
  EXPECT_EQ(texts[1].text, "\u2026 1 more lines");
}

TEST(CardKit, ShowingLineOnlyWhenTheTotalExceedsTheShown) {
  struct Case {
    std::size_t shown;
    std::optional<double> total;
    const char* text;
  } cases[] = {{25, 25.0, nullptr}, {20, 1234.0, "Showing 20 of 1,234"}, {20, std::nullopt, nullptr},
               {3, 57.9, "Showing 3 of 57"},  {3, -4.0, nullptr}};
  // The line appears only if there is a total and it exceeds the number shown. The total loses its
  // fraction, so 57.9 reads 57, and a negative total counts as nothing to show.
  for (const Case& c : cases) {
    Kit k;
    k.run([&](CardUi& ui) { card_showing_line(ui, c.shown, c.total); });
    const auto texts = k.rec.all<TextShape>();
    if (!c.text) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, c.text);
    EXPECT_EQ(texts[0].font, ui::proportional_font(11.5f));
  }
}

TEST(CardKit, JsonAccessorsReadOnlyTheirOwnTypes) {
  const json::Value obj = json::Value::parse(R"({"s":"12","n":12,"neg":-3,"f":1.5,"l":[1,2],"t":true,"z":null})");
  // Nothing is converted between types: the text "12" is no number, and the number 12 gives empty
  // text and is not true.
  EXPECT_EQ(json_number(obj, "s"), std::nullopt);
  EXPECT_EQ(json_number(obj, "n"), 12.0);
  EXPECT_EQ(json_number(obj, "neg"), -3.0);
  EXPECT_EQ(json_number(obj, "f"), 1.5);
  EXPECT_EQ(json_number(obj, "missing"), std::nullopt);
  EXPECT_EQ(json_text(obj, "s"), "12");
  EXPECT_EQ(json_text(obj, "n"), "");
  EXPECT_EQ(json_list(obj, "l").size(), 2u);
  EXPECT_TRUE(json_list(obj, "s").empty());
  EXPECT_TRUE(json_true(obj, "t"));
  EXPECT_FALSE(json_true(obj, "n"));
  // The compact form is JSON, so text keeps its quotes and a missing key reads as null.
  EXPECT_EQ(json_compact(obj, "s"), "\"12\"");
  EXPECT_EQ(json_compact(obj, "missing"), "null");
  // A value that is not an object has no keys, and the lookup gives the empty default.
  EXPECT_EQ(json_text(json::Value::array(), "s"), "");
}

// A fake xdg-open first on PATH that logs each call's arguments.
class CardLinks : public ::testing::Test {
 protected:
  // The process id in the directory name keeps test processes running at the same time from
  // sharing a log.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("drav-card-links-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    log = dir / "opened.log";
    {
      // The inner scope closes the script before it can be run; Linux refuses to execute a file
      // that is still open for writing. The script appends one line per argument, so each opened
      // link adds its address and a newline to the log.
      std::ofstream s(dir / "xdg-open");
      s << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log.string() << "'\n";
    }
    std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
    const char* p = std::getenv("PATH");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    old_path = p ? p : "";
    ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    const char* off = std::getenv("DRAV_DISABLE_EXTERNAL_OPEN");
    if (off) old_off = off;
    ::unsetenv("DRAV_DISABLE_EXTERNAL_OPEN");
    agent::set_link_opener([](std::string_view target) { return app::open_external(target); });
  }
  void TearDown() override {
    agent::set_link_opener({});
    ::setenv("PATH", old_path.c_str(), 1);
    if (old_off) ::setenv("DRAV_DISABLE_EXTERNAL_OPEN", old_off->c_str(), 1);
    std::filesystem::remove_all(dir);
  }
  // Before the first call there is no log file; the stream then yields nothing and the result is
  // empty.
  std::string opened() const {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir, log;
  std::string old_path;
  // Empty if the variable was not set, in which case TearDown leaves it unset instead of giving it
  // a value.
  std::optional<std::string> old_off;
};

TEST_F(CardLinks, OnlyWebLinksReachTheOpener) {
  // Covers other schemes, one of them in capitals, and a web address that does not begin with its
  // scheme because of the leading dash.
  for (const char* url : {"file:///etc/passwd", "javascript:x", "vscode://x", "FILE:///etc/passwd", "-https://x"}) {
    Kit k;
    auto draw = [url](CardUi& ui) {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      card_link(ui, "open me", url, ui::proportional_font(11.5f));
    };
    k.run(draw);
    k.h.move_mouse(30, 25);
    // The mouse needs an earlier frame in which the item was laid out, and the frames after the
    // move let the hover take effect. The four frames after the click leave room for press and
    // release.
    k.run(draw, 2);
    k.h.click(30, 25);
    k.run(draw, 4);
    // Plain text: no underline on hover.
    EXPECT_TRUE(k.rec.all<ui::LineShape>().empty()) << url;
    EXPECT_EQ(opened(), "") << url;
  }
}

TEST_F(CardLinks, WebLinkOpensOncePerClickAndUnderlinesOnHover) {
  Kit k;
  ui::Rect text_rect;
  auto draw = [&](CardUi& ui) {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    const ui::Vec2 size = text_size("Open on GitHub", ui::proportional_font(11.5f));
    text_rect = ui::Rect{{20, 20}, {20 + size.x, 20 + size.y}};
    // The scheme matches in any case, and the address reaches the opener as written, capitals
    // included.
    card_link(ui, "Open on GitHub", "HTTPS://github.com/acme/web", ui::proportional_font(11.5f));
  };
  k.run(draw);
  EXPECT_TRUE(k.rec.all<ui::LineShape>().empty());
  k.h.move_mouse(30, 25);
  k.run(draw, 2);
  const auto lines = k.rec.all<ui::LineShape>();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].stroke, (ui::Stroke{1.0f, ui::rgb(129, 147, 255)}));
  // The underline spans the whole text, 1 px above the bottom of its box.
  EXPECT_EQ(lines[0].a, (ui::Vec2{text_rect.min.x, text_rect.max.y - 1}));
  EXPECT_EQ(lines[0].b, (ui::Vec2{text_rect.max.x, text_rect.max.y - 1}));
  EXPECT_EQ(k.h.mouse_cursor(), ImGuiMouseCursor_Hand);
  k.h.click(30, 25);
  k.run(draw, 4);
  EXPECT_EQ(opened(), "HTTPS://github.com/acme/web\n");
  k.h.click(30, 25);
  k.run(draw, 4);
  // A single extra line in the log shows that the second click opened the link once and that the
  // frames since the first did not repeat it.
  EXPECT_EQ(opened(), "HTTPS://github.com/acme/web\nHTTPS://github.com/acme/web\n");
}

TEST(ConnectorMarks, UnitAndStrokeWidth) {
  EXPECT_FLOAT_EQ(mark_metrics(12).unit, 0.75f);
  // The stroke is an eleventh of the size but no thinner than 1.2: 12 / 11 is about 1.09 and is
  // raised, while 18 / 11, about 1.64, stands.
  EXPECT_FLOAT_EQ(mark_metrics(12).stroke, 1.2f);
  EXPECT_NEAR(mark_metrics(18).stroke, 18.0 / 11.0, 1e-6);
  EXPECT_FLOAT_EQ(mark_metrics(18).unit, 1.125f);
}

// The plug: an outline box, two prongs and a cable.
void expect_plug(const ui::RecordingPainter& rec, float cx, float cy, float size) {
  // Marks are laid out on a grid of 16 units. At size 12 a unit is 0.75 px, so a box around x =
  // 100 runs from 96.25 to 103.75.
  const float u = size / 16;
  const auto rects = rec.all<RectShape>();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].rect, (ui::Rect{{cx - 5 * u, cy - 3.5f * u}, {cx + 5 * u, cy + 4.5f * u}}));
  EXPECT_FLOAT_EQ(rects[0].rounding, 2 * u);
  EXPECT_EQ(rects[0].fill, ui::kNoFill);
  const auto lines = rec.all<ui::LineShape>();
  ASSERT_EQ(lines.size(), 3u);
  // The cable is recorded last, after the two prongs, and runs 3 units down from the bottom of the
  // box.
  EXPECT_EQ(lines[2].a, (ui::Vec2{cx, cy + 4.5f * u}));
  EXPECT_EQ(lines[2].b, (ui::Vec2{cx, cy + 7.5f * u}));
}

TEST(ConnectorMarks, UnknownIdsAndMissingLogosGetThePlug) {
  // Ids match exactly: "GitHub" differs in case, and "alpha_vantage" has an underscore where the
  // drawn id has a hyphen. The ids "github" and "vercel" get the plug here for want of a logo.
  for (const char* id : {"", "GitHub", "alpha_vantage", "linear", "github", "vercel"}) {
    ui::RecordingPainter rec;
    paint_connector_mark(rec, id, ui::rgb(230, 230, 230), 100, 50, 12);
    SCOPED_TRACE(id);
    expect_plug(rec, 100, 50, 12);
  }
}

// Shoelace formula: the cross products of neighbouring corners add up to twice the area. The
// modulo joins the last corner to the first, and the absolute value makes the winding direction
// irrelevant.
double polygon_area(const std::vector<ui::Vec2>& pts) {
  double a = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const auto& p = pts[i];
    const auto& q = pts[(i + 1) % pts.size()];
    a += double(p.x) * q.y - double(q.x) * p.y;
  }
  return std::fabs(a) / 2;
}

TEST(ConnectorMarks, ZapierBoltTrianglesCoverTheBoltExactly) {
  ui::RecordingPainter rec;
  const Rgba c = ui::rgb(23, 24, 27);
  paint_connector_mark(rec, "zapier", c, 0, 0, 16);
  const auto tris = rec.all<ui::PolygonShape>();
  ASSERT_EQ(tris.size(), 4u);
  double sum = 0;
  for (const auto& t : tris) {
    ASSERT_EQ(t.points.size(), 3u);
    EXPECT_EQ(t.fill, c);
    sum += polygon_area(t.points);
  }
  const std::vector<ui::Vec2> bolt = {{1.5f, -7}, {-5, 1}, {-0.5f, 1}, {-1.5f, 7}, {5, -1}, {0.5f, -1}};
  // An outline with six corners splits into four triangles. The outline's area is 40, and a gap or
  // an overlap alone would move the sum away from it.
  EXPECT_NEAR(sum, polygon_area(bolt), 1e-4);
}

TEST(ConnectorMarks, VectorGlyphsAtTheirGridPositions) {
  ui::RecordingPainter rec;
  // At size 16 one unit is one pixel, so the expected coordinates are grid positions shifted by
  // the centre.
  paint_connector_mark(rec, "stripe", ui::rgb(1, 2, 3), 10, 10, 16);
  auto rects = rec.all<RectShape>();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].rect, (ui::Rect{{4, 5.75f}, {16, 14.25f}}));
  EXPECT_EQ(rects[1].fill, ui::rgb(1, 2, 3));
  EXPECT_EQ(rects[1].rect, (ui::Rect{{5.2f, 7.75f}, {14.8f, 9.35f}}));

  rec.clear();
  paint_connector_mark(rec, "shopify", ui::rgb(1, 2, 3), 0, 0, 16);
  const auto paths = rec.all<ui::PolylineShape>();
  ASSERT_EQ(paths.size(), 1u);
  // The open path starts at x = -3 and ends at x = 3, with the fourth of its seven points at the
  // middle of the sequence.
  ASSERT_EQ(paths[0].points.size(), 7u);
  EXPECT_FALSE(paths[0].closed);
  EXPECT_NEAR(paths[0].points[0].x, -3, 1e-5);
  EXPECT_NEAR(paths[0].points[0].y, -2.6, 1e-5);
  EXPECT_NEAR(paths[0].points[3].y, -5.8, 1e-5);
  EXPECT_NEAR(paths[0].points[6].x, 3, 1e-5);

  rec.clear();
  paint_connector_mark(rec, "elevenlabs", ui::rgb(1, 2, 3), 0, 0, 16);
  const auto bars = rec.all<ui::LineShape>();
  ASSERT_EQ(bars.size(), 6u);
  EXPECT_EQ(bars[2].a, (ui::Vec2{-1.3f, -8}));
  EXPECT_FLOAT_EQ(bars[2].stroke.width, 1.8f);

  rec.clear();
  paint_connector_mark(rec, "alpha-vantage", ui::rgb(1, 2, 3), 0, 0, 16);
  EXPECT_EQ(rec.all<RectShape>().size(), 3u);
  EXPECT_EQ(rec.all<ui::LineShape>().size(), 3u);
  EXPECT_EQ(rec.all<RectShape>()[1].rect, (ui::Rect{{-1.6f, -3.5f}, {1.6f, 4}}));
}

// Holds what one sparkline call returned and painted, the area it was offered, and the cursor's y
// before and after, which shows whether it took up room.
struct Spark {
  std::optional<std::pair<double, double>> result;
  ui::RecordingPainter rec;
  ui::Rect area;
  float before = 0, after = 0;
};

Spark spark(std::vector<double> values, bool light = false) {
  Kit k(light);
  Spark s;
  k.run([&](CardUi& ui) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Worked out before the call, since drawing moves the cursor.
    s.area = ui::Rect{{p.x, p.y}, {p.x + ui.available_width(), p.y + 72}};
    s.before = p.y;
    s.result = draw_sparkline(ui, 3, values, 72);
    s.after = ImGui::GetCursorScreenPos().y;
  });
  // The recording is copied out because the Kit ends with this function.
  s.rec = k.rec;
  return s;
}

TEST(Sparkline, FlatSeriesLiesFourPixelsAboveTheBottom) {
  const Spark s = spark({1, 1, 1});
  ASSERT_TRUE(s.result);
  EXPECT_EQ(*s.result, std::make_pair(1.0, 1.0));
  const auto line = s.rec.all<ui::PolylineShape>();
  ASSERT_EQ(line.size(), 1u);
  ASSERT_EQ(line[0].points.size(), 3u);
  // A flat series has no range to scale by, so its points must get a fixed height instead of a
  // division by zero.
  for (const auto& p : line[0].points) EXPECT_FLOAT_EQ(p.y, s.area.max.y - 4);
  EXPECT_FLOAT_EQ(line[0].points[0].x, s.area.min.x);
  EXPECT_FLOAT_EQ(line[0].points[2].x, s.area.max.x);
  EXPECT_EQ(line[0].stroke, (ui::Stroke{1.6f, ui::rgb(129, 147, 255)}));
  const auto texts = s.rec.all<TextShape>();
  // Both labels are drawn even though maximum and minimum are equal.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "1.00");
  EXPECT_EQ(texts[1].text, "1.00");
  EXPECT_EQ(texts[0].font, ui::proportional_font(9.0f));
  // The maximum in the top-right corner, the minimum in the bottom-right.
  EXPECT_LT(texts[0].anchor.y, s.area.center().y);
  EXPECT_GT(texts[1].anchor.y, s.area.center().y);
  const auto dots = s.rec.all<ui::CircleShape>();
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_FLOAT_EQ(dots[0].radius, 2.6f);
  EXPECT_EQ(dots[0].center, line[0].points.back());
}

TEST(Sparkline, TrendColourComparesLastWithFirst) {
  struct Case {
    std::vector<double> values;
    Rgba dark, light;
  } cases[] = {
      {{1, std::nan(""), 3}, ui::rgb(180, 250, 114), ui::rgb(15, 110, 42)},
      {{3, 1, 2}, ui::rgb(224, 85, 85), ui::rgb(192, 39, 44)},
      {{2, 9, 2}, ui::rgb(129, 147, 255), ui::rgb(2, 38, 251)},
  };
  // Only the first and last usable values decide: {3, 1, 2} ends below its start and counts as
  // falling despite the final rise, and {2, 9, 2} is neutral despite the peak.
  for (const Case& c : cases) {
    for (bool light : {false, true}) {
      const Spark s = spark(c.values, light);
      const auto line = s.rec.all<ui::PolylineShape>();
      ASSERT_EQ(line.size(), 1u);
      EXPECT_EQ(line[0].stroke.color, light ? c.light : c.dark);
      const auto area = s.rec.all<ui::PolygonShape>();
      ASSERT_FALSE(area.empty());
      const Rgba col = light ? c.light : c.dark;
      // The area below the line has the line's colour at alpha 26, about a tenth of 255.
      EXPECT_EQ(area[0].fill, (Rgba{col.r, col.g, col.b, 26}));
    }
  }
  // The NaN is left out, so three values give two points.
  EXPECT_EQ(spark({1, std::nan(""), 3}).rec.all<ui::PolylineShape>()[0].points.size(), 2u);
}

TEST(Sparkline, FewerThanTwoPointsDrawNothingAndTakeNoRoom) {
  // The last series has two values but only one usable point, so the count is taken after NaN is
  // dropped.
  for (const std::vector<double>& v : {std::vector<double>{5}, std::vector<double>{}, std::vector<double>{std::nan(""), 4}}) {
    const Spark s = spark(v);
    EXPECT_FALSE(s.result);
    EXPECT_TRUE(s.rec.shapes().empty());
    EXPECT_FLOAT_EQ(s.after, s.before);
  }
}

TEST(Sparkline, ChangeTextMarksAndTones) {
  EXPECT_EQ(change_text(1.5, 1.23), "\u2191 +1.50 (+1.23 %)");
  EXPECT_EQ(change_text(-2, -0.5), "\u2193 -2.00 (-0.50 %)");
  EXPECT_EQ(change_text(0, 0), "\u2022 0.00 (0.00 %)");
  Kit k(true);
  k.run([](CardUi& ui) {
    // The two flags tell whether the change and the percentage are present. The first call lacks
    // the percentage and draws nothing, so the only text comes from the second.
    card_change_text(ui, true, false, 1.5, 0, 13);
    card_change_text(ui, true, true, -1, -2, 13);
  });
  const auto texts = k.rec.all<TextShape>();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].color, ui::rgb(192, 39, 44));
  EXPECT_EQ(texts[0].font, ui::proportional_font(13));
}

TEST(PriceChange, TextAndColourInBothThemes) {
  struct Case {
    double change, percent;
    std::string text;
    ui::Rgba light, dark;
  };
  const Case cases[] = {
      {1.5, 0.5321, "\u2191 +1.50 (+0.53 %)", ui::rgb(15, 110, 42), ui::rgb(180, 250, 114)},
      {-2, -0.4, "\u2193 -2.00 (-0.40 %)", ui::rgb(192, 39, 44), ui::rgb(224, 85, 85)},
      {0, 0, "\u2022 0.00 (0.00 %)", ui::rgb(95, 97, 103), ui::rgb(155, 155, 155)},
  };
  for (const Case& c : cases) {
    // Arrow and colour follow the sign; a plus is written out for gains, and zero gets a bullet
    // and no sign.
    EXPECT_EQ(change_text(c.change, c.percent), c.text);
    for (bool light : {true, false}) {
      Kit k(light);
      k.run([&](CardUi& ui) { card_change_text(ui, true, true, c.change, c.percent, 13); });
      const auto texts = k.rec.all<TextShape>();
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].text, c.text);
      EXPECT_EQ(texts[0].color, light ? c.light : c.dark) << c.text;
    }
  }
}

TEST(PriceChange, NaNIsMutedAndAMissingValueDrawsNothing) {
  Kit k(true);
  k.run([](CardUi& ui) {
    card_change_text(ui, true, true, std::nan(""), 1, 13);
    card_change_text(ui, true, false, 1.5, 0, 13);
    card_change_text(ui, false, true, 1.5, 2, 13);
  });
  const auto texts = k.rec.all<TextShape>();
  ASSERT_EQ(texts.size(), 1u);
  // NaN is neither above nor below zero, so it falls to the neutral mark and the muted colour.
  EXPECT_TRUE(texts[0].text.starts_with("\u2022 ")) << texts[0].text;
  EXPECT_EQ(texts[0].color, ui::rgb(95, 97, 103));
}

}  // namespace

namespace {

TEST(Sparkline, ExtremeValuesStayInsideTheChart) {
  // The range of these values, 3.4e308, is beyond the largest double of about 1.8e308, so a plain
  // maximum minus minimum would be infinite. The points must still land 4 px inside the bottom and
  // top edges, with 0 halfway between.
  const Spark s = spark({-1.7e308, 1.7e308, 0});
  const auto line = s.rec.all<ui::PolylineShape>();
  ASSERT_EQ(line.size(), 1u);
  EXPECT_FLOAT_EQ(line[0].points[0].y, s.area.max.y - 4);
  EXPECT_FLOAT_EQ(line[0].points[1].y, s.area.min.y + 4);
  EXPECT_NEAR(line[0].points[2].y, s.area.center().y, 0.01);
}

}  // namespace
