#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <vector>

#include "history/history_popup.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

using drav::history::elide_to_width;
using drav::history::format_time_ago;
using drav::history::HistoryEntry;
using drav::history::HistoryPopupState;
using drav::history::kHistoryLastRow;

constexpr std::uint64_t kNow = 1'700'000'000;
constexpr std::uint64_t kDay = 86'400;

TEST(TimeAgo, UnitsAndPlurals) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, ""},
      {kNow - 59, "just now"},
      {kNow + 300, "just now"},  // a clock ahead of ours
      {kNow - 60, "1 min ago"},
      {kNow - 90, "1 min ago"},
      {kNow - 119, "1 min ago"},
      {kNow - 120, "2 mins ago"},
      {kNow - 3599, "59 mins ago"},
      {kNow - 3600, "1 hr ago"},
      {kNow - 86'399, "23 hrs ago"},
      {kNow - kDay, "1 day ago"},
      {kNow - 13 * kDay, "13 days ago"},
      {kNow - 14 * kDay, "2 weeks ago"},
      {kNow - 21 * kDay, "3 weeks ago"},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(format_time_ago(t, kNow), want) << t;
}

TEST(HistoryPopup, ElidesToTheCharactersTheWidthHolds) {
  const std::string long_prompt(300, 'p');
  // A 420-point row without an age leaves 362 points for the text: 52 characters.
  EXPECT_EQ(elide_to_width(long_prompt, 362), std::string(51, 'p') + "\xE2\x80\xA6");
  EXPECT_EQ(elide_to_width(std::string(52, 'p'), 362), std::string(52, 'p'));
  // Never fewer than six characters, counted as characters, not bytes.
  EXPECT_EQ(elide_to_width("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 10),
            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6");
}

std::vector<HistoryEntry> entries_of(int commands, int prompts) {
  std::vector<HistoryEntry> out;
  for (int i = 0; i < commands; ++i) out.push_back({"cmd" + std::to_string(i), 0, 0});
  for (int i = 0; i < prompts; ++i) out.push_back({"prompt " + std::to_string(i), 0, 1});
  return out;
}

// Draws the popup each frame above a box at (100, 600)-(700, 630), keeping the last answer.
struct PopupRun {
  drav::test::TempHome home;
  drav::test::UiHarness h;
  HistoryPopupState state;
  std::optional<std::string> chosen;
  int answers = 0;
  explicit PopupRun(std::vector<HistoryEntry> entries) { drav::history::open_history_popup(state, std::move(entries)); }
  void frames(int n) {
    h.run(n, [&] {
      if (auto got = drav::history::show_history_popup(state, {{100, 600}, {700, 630}}, 7)) {
        chosen = std::move(got);
        ++answers;
      }
    });
  }
  void key(int chord) {
    h.chord(chord);
    frames(2);
  }
  ImGuiWindow* window() const { return ImGui::FindWindowByName("##history_popup_7"); }
};

TEST(HistoryPopup, OpensOnTheNewestRowAndArrowDownClosesWithoutChoosing) {
  PopupRun r(entries_of(3, 0));
  r.frames(2);
  EXPECT_EQ(r.state.selected, 2u);
  EXPECT_TRUE(r.state.open);
  r.key(ImGuiKey_DownArrow);
  EXPECT_FALSE(r.state.open);
  EXPECT_EQ(r.answers, 0);
}

TEST(HistoryPopup, ArrowsMoveAndEnterChoosesTheRow) {
  PopupRun r(entries_of(3, 0));
  r.frames(2);
  r.key(ImGuiKey_UpArrow);
  r.key(ImGuiKey_UpArrow);
  r.key(ImGuiKey_UpArrow);  // stays on the first row
  EXPECT_EQ(r.state.selected, 0u);
  r.key(ImGuiKey_DownArrow);
  r.key(ImGuiKey_Enter);
  EXPECT_FALSE(r.state.open);
  EXPECT_EQ(r.chosen, "cmd1");
  EXPECT_EQ(r.answers, 1);
}

TEST(HistoryPopup, EscapeClosesWithNothing) {
  PopupRun r(entries_of(2, 2));
  r.frames(2);
  r.key(ImGuiKey_Escape);
  EXPECT_FALSE(r.state.open);
  EXPECT_EQ(r.answers, 0);
}

TEST(HistoryPopup, ShiftTabCyclesTabsEachOnItsNewestRow) {
  PopupRun r(entries_of(3, 2));
  r.frames(2);
  r.key(ImGuiKey_UpArrow);
  const std::pair<unsigned, std::size_t> want[] = {{1, 2}, {2, 1}, {0, 4}};
  for (const auto& [tab, selected] : want) {
    r.key(ImGuiMod_Shift | ImGuiKey_Tab);
    EXPECT_EQ(r.state.tab, tab);
    EXPECT_EQ(r.state.selected, selected) << "tab " << tab;
  }
  EXPECT_TRUE(r.state.open);
  // Plain Tab is not the popup's.
  r.key(ImGuiKey_Tab);
  EXPECT_EQ(r.state.tab, 0u);
}

TEST(HistoryPopup, EmptyCommandsTabIsOneRowHighAndEnterChoosesNothing) {
  PopupRun r(entries_of(0, 3));
  r.state.tab = 1;
  r.frames(3);
  ASSERT_NE(r.window(), nullptr);
  // margins 6 + header 34 + rule 1 + list 27 + rule 1 + footer 24 + margin 6
  EXPECT_FLOAT_EQ(r.window()->Size.y, 99.0f);
  r.key(ImGuiKey_Enter);
  EXPECT_FALSE(r.state.open);
  EXPECT_EQ(r.answers, 0);
}

TEST(HistoryPopup, ListHeightsOfTheAllAndPromptsTabs) {
  {
    PopupRun r(entries_of(12, 0));
    r.frames(3);
    ASSERT_NE(r.window(), nullptr);
    EXPECT_FLOAT_EQ(r.window()->Size.y, 6 + 34 + 1 + 243 + 1 + 24 + 6.0f);  // nine rows of 27
    EXPECT_FLOAT_EQ(r.window()->Size.x, 600.0f);                           // the box's width
    // Opening upwards: the bottom edge 6 above the box.
    EXPECT_FLOAT_EQ(r.window()->Pos.y + r.window()->Size.y, 594.0f);
  }
  {
    PopupRun r(entries_of(0, 12));
    r.state.tab = 2;
    r.frames(3);
    ASSERT_NE(r.window(), nullptr);
    EXPECT_FLOAT_EQ(r.window()->Size.y, 6 + 34 + 1 + 135 + 1 + 150 + 1 + 24 + 6.0f);  // five rows and the preview
  }
}

TEST(HistoryPopup, ClickOnARowChoosesIt) {
  PopupRun r(entries_of(3, 1));
  r.frames(3);
  ASSERT_NE(r.window(), nullptr);
  const float top = r.window()->Pos.y + 6 + 34 + 1;
  r.h.click(300, top + 27 * 1 + 13);
  r.frames(4);
  EXPECT_FALSE(r.state.open);
  EXPECT_EQ(r.chosen, "cmd1");
}

}  // namespace
