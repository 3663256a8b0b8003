/*
 * Checks the release notes as data and the sheet that shows them. The data tests tie the newest
 * entry to the program's version and pin the size of each section. The drawing tests run the sheet
 * in a headless harness, look up its windows by name in the toolkit, and work out click points
 * from their measured positions. Those lookups only succeed after some frames have been run, so
 * each test draws before it measures.
 */
#include "app/chrome/whats_new.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <string>

#include "drav/ui/font_id.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"
#include "version.h"

namespace drav::app {
namespace {

// The sheet's newest release is the program's own version, which its footer shows too.
TEST(WhatsNew, TheCurrentReleaseIsTheProgramsVersion) {
  // The notes carry a leading "v" that version() lacks. A version bump without matching notes
  // fails here.
  EXPECT_EQ(current_release_notes().version, "v" + std::string(version()));
  EXPECT_EQ(earlier_releases().front().version, current_release_notes().version);
}

TEST(WhatsNew, ReleaseDataKeepTheirVersionsDatesAndSectionSizes) {
  struct Want {
    std::string_view version, date;
    std::size_t features, improvements, fixes;
  };
  const Want want[] = {
      {"v0.1.7", "June 2026", 1, 2, 2},
      {"v0.1.6", "June 2026", 2, 1, 0},
      {"v0.1.5", "Earlier release", 1, 3, 0},
      {"v0.1.1", "Earlier release", 1, 1, 0},
      {"v0.1.0", "Initial early-access release", 5, 0, 0},
  };
  const auto earlier = earlier_releases();
  // Has to stop the test on a mismatch, because the loop indexes want by the position in earlier.
  ASSERT_EQ(earlier.size(), std::size(want));
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    SCOPED_TRACE(want[i].version);
    EXPECT_EQ(earlier[i].version, want[i].version);
    EXPECT_EQ(earlier[i].date, want[i].date);
    EXPECT_EQ(earlier[i].new_features.size(), want[i].features);
    EXPECT_EQ(earlier[i].improvements.size(), want[i].improvements);
    EXPECT_EQ(earlier[i].bug_fixes.size(), want[i].fixes);
    for (auto list : {earlier[i].new_features, earlier[i].improvements, earlier[i].bug_fixes})
      for (std::string_view note : list) EXPECT_EQ(note.find('\n'), std::string_view::npos) << note;
  }
  // The current notes are v0.1.7's, text for text.
  const ReleaseNotes& now = current_release_notes();
  EXPECT_TRUE(std::ranges::equal(now.new_features, earlier[0].new_features));
  EXPECT_TRUE(std::ranges::equal(now.improvements, earlier[0].improvements));
  EXPECT_TRUE(std::ranges::equal(now.bug_fixes, earlier[0].bug_fixes));
}

TEST(WhatsNew, AnEmptySectionDrawsNoHeading) {
  test::UiHarness h;
  const std::string_view notes[] = {"one", "two"};
  float empty_moved = -1, full_moved = -1;
  bool empty_drawn = true, full_drawn = false;
  h.run(1, [&] {
    float y = ImGui::GetCursorPosY();
    // Entry 1 is v0.1.6, which has no bug fixes, so it serves as the empty section. Giving it a
    // fix would break this test as well as the size table.
    empty_drawn = release_notes_section("\U0001F41E", "Bug fixes", earlier_releases()[1].bug_fixes);
    empty_moved = ImGui::GetCursorPosY() - y;
    y = ImGui::GetCursorPosY();
    full_drawn = release_notes_section("\U0001F381", "New features", notes);
    full_moved = ImGui::GetCursorPosY() - y;
  });
  EXPECT_FALSE(empty_drawn);
  EXPECT_FLOAT_EQ(empty_moved, 0);
  EXPECT_TRUE(full_drawn);
  // Space 12, the heading, space 6, and each note with 4 after it.
  EXPECT_GT(full_moved, 12 + 15 + 6 + 2 * (13 + 4));
}

struct Sheet {
  float width;
  float sheet_width;
};

TEST(WhatsNew, TheSheetDocksRightAndItsCopyPutsTheBareVersionOnTheClipboard) {
  ::setenv("DRAV_DISABLE_EXTERNAL_OPEN", "1", 1);
  // The sheet takes 42 percent of the window up to 360: 600 gives 252, while 858 would give 360.36
  // and is already capped.
  for (const Sheet c : {Sheet{600, 252}, Sheet{858, 360}, Sheet{1280, 360}}) {
    SCOPED_TRACE(c.width);
    test::UiHarness h({.width = c.width, .height = 700});
    bool open = true;
    h.run_bare(4, [&] { show_whats_new_window(open, false); });
    ImGuiWindow* w = ImGui::FindWindowByName("##whats_new_window");
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->Pos.x, c.width - c.sheet_width, 0.5f);
    EXPECT_FLOAT_EQ(w->Pos.y, 35);
    EXPECT_GE(w->ContentSize.x, c.sheet_width);
    EXPECT_GE(w->ContentSize.y, 700 - 35);
    // The version row sits under the body and its rule: "v" and the version, then the button.
    ImGuiWindow* body = nullptr;
    // A child window's full name also contains its parent's name and an id, so the body is found
    // by a part of its name.
    for (ImGuiWindow* each : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(each->Name).find("whats_new_body") != std::string_view::npos) body = each;
    ASSERT_NE(body, nullptr);
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const float text_w = ui::text_width(std::string("v") + DRAV_VERSION, ui::proportional_font(11.5f));
    // The row starts below the body, after the rule of 1 and a space of 6.
    const float row_top = body->Pos.y + body->Size.y + 1 + 6;
    // Walks along the row to the button: the inset of 14, the measured version text, one item gap,
    // then 7 to land inside the button.
    h.click(w->ContentRegionRect.Min.x + 14 + text_w + gap + 7, row_top + 7);
    h.run_bare(4, [&] { show_whats_new_window(open, false); });
    EXPECT_EQ(h.clipboard(), DRAV_VERSION);
    EXPECT_TRUE(open);
    // The second argument asks the sheet to close, which it does by clearing the caller's flag.
    // The copy click before it had to leave that flag set.
    h.run_bare(1, [&] { show_whats_new_window(open, true); });
    EXPECT_FALSE(open);
  }
}

TEST(WhatsNew, TheCrossCloses) {
  test::UiHarness h({.width = 1000, .height = 700});
  bool open = true;
  h.run_bare(4, [&] { show_whats_new_window(open, false); });
  ImGuiWindow* w = ImGui::FindWindowByName("##whats_new_window");
  ASSERT_NE(w, nullptr);
  // At a width of 1000 the sheet has its full 360, so this point is 20 in from its right edge.
  h.click(w->ContentRegionRect.Min.x + 360 - 20, w->ContentRegionRect.Min.y + 17);
  h.run_bare(4, [&] { show_whats_new_window(open, false); });
  EXPECT_FALSE(open);
}

}  // namespace
}  // namespace drav::app
