/*
 * Checks the agent pane's text, lookup and geometry helpers with plain values, then the choice
 * chips and the conversation mini chip inside UiHarness frames. Title text passes through
 * title_case_words and is then cut to the chip's room, and the cutting is compared with a plain
 * loop kept here as reference. The click tests draw first so that the chips have a place, then
 * click, then run more frames in which the click takes effect.
 */
#include "agent/ui/helpers/pane_utils.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <string>
#include <array>
#include <vector>

#include "agent/ui/mini_chip.h"
#include "drav/core/utf8.h"
#include "drav/ui/fonts.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"
#include "chips/choice.h"

namespace {

using namespace drav::agent;

TEST(PaneUtils, TitleCaseWords) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  };
  // Any run of white space separates words, the no-break space U+00A0 included, so blank input
  // gives an empty list. Case mapping may change a word's length: a leading "ß" becomes "SS",
  // while the one inside "straße" is already lower case and stays.
  const std::vector<Case> cases = {
      {"hello  WORLD", {"Hello", "World"}},
      {"", {}},
      {"   \t\n ", {}},
      {"ÉCOLE straße", {"École", "Straße"}},
      // Full upper-casing of the first character, final sigma when lower-casing the rest.
      {"ßig ΟΔΟΣ", {"SSig", "Οδος"}},
      {"a\u00A0b", {"A", "B"}},
  };
  for (const Case& c : cases) EXPECT_EQ(title_case_words(c.in), c.want) << c.in;
}

TEST(PaneUtils, FilterProfiles) {
  const std::vector<TeamAgentProfile> all = {
      {"1", "Reviewer", "m1", false, false}, {"2", "Release Manager", "m2", true, false}, {"3", "Docs", "m3", false, true}};
  auto names = [](const std::vector<TeamAgentProfile>& v) {
    std::vector<std::string> out;
    for (const auto& p : v) out.push_back(p.name);
    return out;
  };
  // The filter edits the vector in place, so each case starts again from a copy of the full list.
  // Matching ignores case, "re" finding "Reviewer", and the order is kept.
  std::vector<TeamAgentProfile> v = all;
  filter_agent_profiles(v, "re");
  EXPECT_EQ(names(v), (std::vector<std::string>{"Reviewer", "Release Manager"}));
  v = all;
  filter_agent_profiles(v, "");
  EXPECT_EQ(v, all);
  v = all;
  filter_agent_profiles(v, "zzz");
  EXPECT_TRUE(v.empty());
}

// A const model_id() is enough for the lookup to work on a type.
struct FakeChoice {
  std::string id;
  std::string model_id() const { return id; }
};

TEST(PaneUtils, FindChoiceByModelId) {
  const std::vector<FakeChoice> choices = {{"a"}, {"b"}, {"b"}};
  // Of two equal ids the first wins. The result points into the vector itself, so it lasts only as
  // long as that element does.
  EXPECT_EQ(find_choice_by_model_id(std::span<const FakeChoice>(choices), "b"), &choices[1]);
  EXPECT_EQ(find_choice_by_model_id(std::span<const FakeChoice>(choices), "c"), nullptr);
}

TEST(PaneUtils, RingAndEllipsePoints) {
  // The last two arguments are the first and last step, both included: 3 to 3 gives one point, 0
  // to 4 gives five.
  const auto one = ring_arc_points({10, 10}, 1.0f, 8, 3, 3);
  ASSERT_EQ(one.size(), 1u);
  // Step 3 of 8 on a full ring: 135° from the top, clockwise.
  EXPECT_NEAR(one[0].x, 10 + 5.5f * std::cos(3.0f / 8 * 6.2831853f - 1.5707963f), 1e-4);
  // Half a ring in 4 steps is 45° a step, so step 2 is at 90° and step 4 at 180°, clockwise from
  // the top.
  const auto arc = ring_arc_points({0, 0}, 0.5f, 4, 0, 4);
  ASSERT_EQ(arc.size(), 5u);
  EXPECT_NEAR(arc[0].y, -5.5f, 1e-4);  // the top
  EXPECT_NEAR(arc[2].x, 5.5f, 1e-4);   // a quarter turn: right
  EXPECT_NEAR(arc[4].y, 5.5f, 1e-4);   // half a turn: bottom
  // Steps 0 to 16 with both ends need 17 slots.
  std::array<drav::ui::Vec2, 17> buf;
  const auto e = ellipse_points({0, 0}, 0, 16, buf);
  ASSERT_EQ(e.size(), 17u);
  EXPECT_NEAR(e[0].x, 2.4f, 1e-4);
  EXPECT_NEAR(e[4].y, 5.5f, 1e-4);
}

TEST(PaneUtils, ChoiceChipsPickTheClickedKey) {
  drav::test::UiHarness h;
  std::vector<drav::chips::ChoiceChip> chips = {{"All", "all", std::nullopt}, {"Files", "files", std::string("F")}};
  std::string current = "all";
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(0, 100));
    drav::chips::draw_choice_chips(chips, current);
  };
  h.run(2, draw);
  // The second chip starts after 16 points of space, the first chip and 6 points between.
  const float first_w = drav::ui::text_width("All", drav::ui::proportional_font(12)) + 20;
  const float second = 16 + first_w + 6;
  h.click(second + 2, 110);
  h.run(4, draw);
  EXPECT_EQ(current, "files");
  // Just before it is the gap: nothing changes.
  current = "all";
  // Three points left of the second chip is the middle of the 6-point gap. Had that chip taken the
  // click, current would be "files".
  h.click(second - 3, 110);
  h.run(4, draw);
  EXPECT_EQ(current, "all");
}

// The room never falls below 40 points, however narrow the chip: 140 still leaves 42, while 120
// and 20 both give 40.
TEST(MiniChip, TitleRoom) {
  EXPECT_EQ(mini_chip_title_room(140), 42);
  EXPECT_EQ(mini_chip_title_room(120), 40);
  EXPECT_EQ(mini_chip_title_room(20), 40);
}

// The loop the chip's title follows, as written: drop the last character, trim, add "…".
std::string reference_cut(std::string text, float room, const std::function<float(std::string_view)>& measure) {
  if (measure(text) <= room) return text;
  // Whole characters are dropped, not bytes, so an "é" is never split. Blanks are trimmed from the
  // candidate only: "Ok Go" gives "Ok G…" and then "Ok…", never "Ok …". The loop stops at one
  // character, leaving a bare "…".
  while (drav::core::char_count(text) > 1) {
    text = std::string(drav::core::truncate_chars(text, drav::core::char_count(text) - 1));
    std::string candidate(text);
    while (!candidate.empty() && (candidate.back() == ' ')) candidate.pop_back();
    candidate += "…";
    // The ellipsis is measured along with the text, so the result fits the room as a whole.
    if (measure(candidate) <= room) return candidate;
  }
  return "…";
}

TEST(MiniChip, TitleCutsAsTheLoopWould) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    const drav::ui::FontId font = drav::ui::bold_font(12.5f);
    auto measure = [&](std::string_view s) { return drav::ui::text_width(s, font); };
    const std::vector<std::string> titles = {"fix the flaky build on ARM runners", "  REVIEW   the\nPR  ", "ok",
                                             "Ünïcödé títlé wíth áccénts"};
    for (const std::string& t : titles) {
      for (float room : {40.0f, 42.0f, 80.0f, 200.0f}) {
        std::string joined;
        // Joins the words with single blanks, the form in which the title is shown, before the
        // reference cuts them.
        for (const std::string& w : title_case_words(t)) joined += (joined.empty() ? "" : " ") + w;
        EXPECT_EQ(mini_chip_title(t, room, measure), reference_cut(joined, room, measure)) << t << " @" << room;
      }
    }
    EXPECT_EQ(mini_chip_title("  REVIEW   the\nPR  ", 1000, measure), "Review The Pr");
    // A blank title has nothing to cut, so it stays empty instead of becoming "…".
    EXPECT_EQ(mini_chip_title("    ", 40, measure), "");
    // Too long for even one character and "…".
    EXPECT_EQ(mini_chip_title("Wwwwwwww", 3, measure), "…");
  });
}

TEST(MiniChip, PaintsTheChip) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    drav::ui::RecordingPainter p;
    paint_conversation_mini_chip(p, drav::ui::Rect{{0, 0}, {240, 34}}, "deploy", true);
    const auto rects = p.all<drav::ui::RectShape>();
    // The chip is painted as hovered, and the fill is its one rect.
    ASSERT_EQ(rects.size(), 1u);  // the hover fill
    EXPECT_EQ(rects[0].fill, drav::ui::rgb(0x20, 0x20, 0x20));
    const auto stars = p.all<drav::ui::PolygonShape>();
    ASSERT_EQ(stars.size(), 2u);
    EXPECT_EQ(stars[0].points[0], (drav::ui::Vec2{18, 12}));
    EXPECT_EQ(stars[0].fill, drav::ui::rgb(0xF4, 0x72, 0xB6));
    const auto texts = p.all<drav::ui::TextShape>();
    // The tick is a text here, unlike the drawn mark in a card header. The last text, "›", stands
    // 16 points in from the right edge, at 240 − 16 = 224, and at half the height of 34.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "✓");
    EXPECT_EQ(texts[1].text, "Deploy");
    EXPECT_EQ(texts[2].text, "›");
    EXPECT_EQ(texts[2].anchor, (drav::ui::Vec2{224, 17}));
    EXPECT_EQ(texts[2].color, drav::ui::rgb(0x81, 0x93, 0xFF));
    EXPECT_EQ(p.all<drav::ui::LineShape>().size(), 2u);
    EXPECT_EQ(p.all<drav::ui::CircleShape>().size(), 3u);
  });
}

// Two chips with one title must not share a widget identity, or a click on one could be credited
// to the other.
TEST(MiniChip, SameTitlesAreDistinctChips) {
  drav::test::UiHarness h;
  int clicks[2] = {0, 0};
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10, 100));
    if (draw_conversation_mini_chip("same")) ++clicks[0];
    if (draw_conversation_mini_chip("same")) ++clicks[1];
  };
  h.run(2, draw);
  // Skips the first chip's 34 points and the spacing after it, then goes 10 points into the
  // second.
  h.click(100, 100 + 34 + ImGui::GetStyle().ItemSpacing.y + 10);
  h.run(4, draw);
  EXPECT_EQ(clicks[0], 0);
  // Exactly one over four frames: the chip reports a click once, not for as long as the pointer
  // rests on it.
  EXPECT_EQ(clicks[1], 1);
}

}  // namespace
