/*
 * Feeds JSON texts to the card drawer and checks which of them become cards, where the layout
 * cursor ends up and when a text is parsed again. Most cases go through draw_card, whose result
 * holds the recorded shapes with the cursor before and after. Cases about the parse cache call
 * draw_connector_card in their own harness, because they must choose the card id and the frame.
 * That cache outlives a test, so a case that counts its entries clears it first.
 */
#include "agent/connectors/connector_catalogue.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "agent/ui/connector_cards/connector_card.h"
#include "card_test_support.h"

namespace {

using namespace drav::cards;
using drav::cards::samples::draw_card;

// The five family counts add up to the whole table, 25 + 19 + 14 + 22 + 9 = 89, so no kind is left
// over for another prefix. A new kind changes the total and its family's count together.
TEST(CardDispatch, TheTableHoldsEightyNineKindsByFamily) {
  const auto kinds = card_kinds();
  ASSERT_EQ(kinds.size(), 89u);
  EXPECT_EQ(kinds.front(), "gh.user");
  EXPECT_EQ(kinds.back(), "sh.collections");
  std::set<std::string_view> unique(kinds.begin(), kinds.end());
  EXPECT_EQ(unique.size(), 89u);
  std::map<std::string_view, int> per;
  for (auto k : kinds) ++per[known_card_prefix(k)];
  EXPECT_EQ(per["gh"], 25);
  EXPECT_EQ(per["vc"], 19);
  EXPECT_EQ(per["av"], 14);
  EXPECT_EQ(per["st"], 22);
  EXPECT_EQ(per["sh"], 9);
}

TEST(CardDispatch, OnlyKnownKindsOfObjectsDraw) {
  struct Case {
    const char* text;
    bool drawn;
  } cases[] = {
      {R"({"kind":"gh.pull","title":"Fix"})", true},
      {"  \n{\"kind\":\"st.balance\"}\t\n", true},
      {R"({"kind":"gh.PULL"})", false},
      {R"({"kind":"gh.unknown"})", false},
      {R"({"kind":"zz.user"})", false},
      {R"({"kind":"ghx.user"})", false},
      {R"({"kind":7})", false},
      {R"({"title":"no kind"})", false},
      {R"([{"kind":"gh.pull"}])", false},
      {R"("gh.pull")", false},
      {"", false},
      {R"({"kind":"gh.pull"} x)", false},
      {R"({"kind":"gh.pull")", false},
  };
  // Whitespace around the object is accepted, but other trailing text, a missing brace or an
  // enclosing array is not. Kinds match exactly, including case.
  for (const Case& c : cases) {
    const auto d = draw_card(c.text);
    EXPECT_EQ(d.drawn, c.drawn) << c.text;
    if (!c.drawn) {
      // No 6 px space and nothing painted.
      EXPECT_FLOAT_EQ(d.cursor_after, d.cursor_before) << c.text;
      EXPECT_TRUE(d.rec.shapes().empty()) << c.text;
    } else {
      // More than 6 px proves that the card itself took up height, not just the space above it.
      EXPECT_GT(d.cursor_after, d.cursor_before + 6.0f) << c.text;
    }
  }
}

TEST(CardDispatch, CardStartsSixPixelsDownAndItsRowsAreFourApart) {
  const auto d = draw_card(R"({"kind":"gh.rerun","run_id":5,"accepted":true})");
  ASSERT_TRUE(d.drawn);
  const auto rects = d.rec.all<drav::ui::RectShape>();
  ASSERT_GE(rects.size(), 2u);
  // The badge is centred in the 22 px header that starts 6 px below the cursor.
  EXPECT_FLOAT_EQ(rects[0].rect.min.y, d.cursor_before + 6.0f + 1.0f);
  const float header_bottom = d.cursor_before + 6.0f + 22.0f;
  // The pill row below it starts 4 px lower; the pill is centred on its line.
  const auto pill = d.frame_of("accepted");
  ASSERT_TRUE(pill);
  const float line_top = header_bottom + 4.0f;
  // Solves the centring for the line height: the 18 px pill starts (line_h - 18) / 2 below
  // line_top, so line_h is twice that offset plus 18.
  const float line_h = 2 * (pill->rect.min.y - line_top) + 18.0f;
  EXPECT_GE(pill->rect.min.y, line_top);
  EXPECT_FLOAT_EQ(line_h, d.frame_height);
  EXPECT_TRUE(d.has("Re-run requested"));
  EXPECT_TRUE(d.has("run 5"));
  EXPECT_TRUE(d.has("accepted"));
}

// The kind is known and the brackets balance, so depth is the only reason left to refuse this
// text.
TEST(CardDispatch, NestingBeyondTheReaderLimitIsPlainText) {
  std::string deep = R"({"kind":"gh.diff","x":)";
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}";
  EXPECT_FALSE(draw_card(deep).drawn);
}

// Both sides run two frames, so a difference can only come from parsing again, not from the frame
// count.
TEST(CardDispatch, CachedAndUncachedFramesDrawTheSame) {
  const std::string text = drav::cards::samples::fixture("gh.pulls.json");
  drav::ui::RecordingPainter uncached;
  {
    drav::test::UiHarness h;
    h.run(2, [&] {
      uncached.clear();
      clear_connector_card_cache();  // every frame parses the text again
      draw_connector_card(7, text, &uncached, &drav::cards::samples::fixed_clock());
    });
  }
  const auto cached = draw_card(text, {.frames = 2});
  EXPECT_EQ(uncached.shapes(), cached.rec.shapes());
  EXPECT_FALSE(cached.rec.shapes().empty());
}

// Ids 1 and 2 draw the same text yet make two entries, so entries are not shared by text. The size
// is read after the third draw, so it does not matter whether the cache empties at the clear or at
// the next draw.
TEST(CardDispatch, ANewConnectorCatalogueEmptiesTheParseCache) {
  clear_connector_card_cache();
  drav::test::UiHarness h;
  auto draw = [&](std::uint64_t id) {
    h.run(1, [&] { draw_connector_card(id, R"({"kind":"gh.commits","ref":"main"})", nullptr, &drav::cards::samples::fixed_clock()); });
  };
  draw(1);
  draw(2);
  ASSERT_EQ(connector_card_cache_size(), 2u);
  drav::connectors::clear_connector_caches();  // as sign-out does
  draw(3);
  EXPECT_EQ(connector_card_cache_size(), 1u);  // only the card drawn since
  clear_connector_card_cache();
}

TEST(CardDispatch, ChangedTextOfTheSameCardIsParsedAgain) {
  drav::test::UiHarness h;
  drav::ui::RecordingPainter rec;
  std::string text = R"({"kind":"gh.commits","ref":"main"})";
  h.run(1, [&] { draw_connector_card(1, text, &rec, &drav::cards::samples::fixed_clock()); });
  rec.clear();
  // "dev!" is as long as "main" and goes into the same string object, so comparing only address
  // and length would miss the change.
  text = R"({"kind":"gh.commits","ref":"dev!"})";
  h.run(1, [&] { draw_connector_card(1, text, &rec, &drav::cards::samples::fixed_clock()); });
  bool saw = false;
  for (const auto& t : rec.all<drav::ui::TextShape>()) saw |= t.text == "dev!";
  EXPECT_TRUE(saw);
  clear_connector_card_cache();
}

}  // namespace

namespace {

TEST(CardDispatch, RowsOutOfViewPassWithTheirHeightAndTheViewIsUnchanged) {
  const std::string text = drav::cards::samples::fixture("gh.pulls.big.json");
  // A window tall enough for all 1,000 rows passes over none of them.
  const auto whole = drav::cards::samples::draw_card(text, {.height = 100000, .frames = 3});
  // Equal end cursors mean that skipped rows still take up their exact height.
  const auto view = drav::cards::samples::draw_card(text, {.height = 800, .frames = 3});
  ASSERT_TRUE(view.drawn);
  EXPECT_FLOAT_EQ(view.cursor_after, whole.cursor_after);
  auto visible = [](const drav::cards::samples::DrawnCard& d) {
    std::vector<drav::ui::TextShape> v;
    for (const auto& t : d.rec.all<drav::ui::TextShape>())
      if (t.anchor.y < 790) v.push_back(t);
    return v;
  };
  EXPECT_EQ(visible(view), visible(whole));
  // Guards against two empty lists comparing equal.
  EXPECT_GT(visible(view).size(), 20u);
  EXPECT_TRUE(whole.has("PR 999"));
  // Shows that rows really were skipped in the small window.
  EXPECT_FALSE(view.has("PR 999"));
}

}  // namespace
