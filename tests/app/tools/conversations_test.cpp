/*
 * Checks how saved conversations become rows in the tools panel, which message an empty list
 * shows, and which action a click on a row produces. The row and message tests call plain
 * functions with made-up entries. The window tests publish a two-entry snapshot, draw the panel in
 * a headless harness, and click at offsets from the list's corner, so they depend on the row
 * height and the split button's place.
 */
#include "tools/conversations.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "app/tools/tools_test_util.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "tools/mod.h"

namespace drav::tools {
namespace {

namespace fs = std::filesystem;
using namespace test_util;
using namespace std::chrono_literals;

// The file path is built from the short name, and it is this path, not the entry's id, that rows
// and actions carry as their id.
pane::ConversationListEntry entry(std::string title, std::string file) {
  pane::ConversationListEntry e;
  e.id = file;
  e.title = std::move(title);
  e.file = "/acc/" + file + ".json";
  e.updated = std::chrono::system_clock::now();
  return e;
}

TEST(ConversationsTab, OnlyTheFirstFiftyEntriesBecomeRows) {
  std::vector<pane::ConversationListEntry> entries;
  for (int i = 0; i < 60; ++i) entries.push_back(entry("Task " + std::to_string(i), "c" + std::to_string(i)));
  const auto now = std::chrono::system_clock::now();
  EXPECT_EQ(conversation_rows(entries, "", now).size(), 50u);
  // The limit is applied before the search: "Task 55" exists but lies past the first fifty, so it
  // can't be found. "Task 49" is the last one that can, and the search ignores case.
  EXPECT_TRUE(conversation_rows(entries, "task 55", now).empty());
  const auto hit = conversation_rows(entries, "TASK 49", now);
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_EQ(hit[0].id, fs::path("/acc/c49.json"));
  EXPECT_EQ(hit[0].age, "just now");
}

TEST(ConversationsTab, ASearchOfSpacesIsNotTrimmed) {
  const std::vector entries = {entry("fix the build", "a"), entry("fixbuild", "b"), entry("Deploy", "c")};
  const auto now = std::chrono::system_clock::now();
  // A single space is a real search and matches the one title that contains a space; two spaces in
  // a row match none.
  const auto rows = conversation_rows(entries, " ", now);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "fix the build");
  EXPECT_EQ(conversation_rows(entries, "  ", now).size(), 0u);
  EXPECT_EQ(conversation_rows(entries, "DEPLOY", now).size(), 1u);
}

TEST(ConversationsTab, EmptyStateTextAndLink) {
  struct Case {
    const char* search;
    std::uint64_t signed_out;
    bool signed_in;
    std::optional<std::string> message;  // none: the count sentence
    bool link;
  };
  // With nothing to search the count decides, and a search that finds nothing takes precedence
  // over the count. The link needs both signed-out conversations and a signed-in user.
  const Case cases[] = {
      {"", 0, false, "No conversations yet", false},
      {"", 0, true, "No conversations yet", false},
      {"zz", 3, true, "No conversations match that search", false},
      {"", 3, true, std::nullopt, true},
      {"", 3, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.search) + " " + std::to_string(c.signed_out) + " " + std::to_string(c.signed_in));
    agent::OutsideConversationCounts counts;
    counts.signed_out = c.signed_out;
    const auto e = conversations_empty_state(c.search, counts, c.signed_in);
    if (c.message) EXPECT_EQ(e.message, *c.message);
    else EXPECT_NE(e.message.find("3"), std::string::npos) << e.message;
    EXPECT_EQ(e.adopt_link, c.link);
  }
}

class ConversationsTabWindow : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    pane::set_conversation_list_snapshot({entry("First conversation", "one"), entry("Second", "two")});
  }
  // The snapshot lives outside the fixture, so it is emptied for later tests.
  void TearDown() override { pane::set_conversation_list_snapshot({}); }

  // Draws the panel on Conversations for n frames, keeping the last action of any frame.
  void frames(int n) {
    harness.run(n, [&] {
      // An action is returned by a single frame; without keeping it, the empty results of later
      // frames would hide it.
      if (auto a = show(panel, rect, std::nullopt)) action = std::move(a);
    });
  }
  // The row list's top-left corner, from the last frame.
  ImVec2 list_origin() {
    // The window exists only once it has been drawn, so frames() must run before this.
    ImGuiWindow* list = harness_window("tools_conv_list");
    EXPECT_NE(list, nullptr);
    return list ? list->Pos : ImVec2(0, 0);
  }

  test::UiHarness harness;
  ToolsPanel panel;
  const ui::Rect rect{{0, 0}, {300, 700}};
  std::optional<PanelAction> action;
};

TEST_F(ConversationsTabWindow, ARightClickAsksForTheExport) {
  frames(2);
  const ImVec2 o = list_origin();
  // Button 1 is the right button, and 14 down is the middle of the first 28-point row.
  harness.click_button(o.x + 60, o.y + 14, 1);
  frames(4);
  ASSERT_TRUE(action);
  const auto* e = std::get_if<panel_action::ExportConversation>(&*action);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->id, fs::path("/acc/one.json"));
}

TEST_F(ConversationsTabWindow, TheSplitAreaOpensBesideAndTheRestOfTheRowOpens) {
  // The first click lands 282 across, inside the button's 240 to 292, and 42 down, in the second
  // row. The later one, at 80 across, is well left of the button.
  frames(2);
  const ImVec2 o = list_origin();
  // The split button: 52 wide, its right end 8 in from the row's right end.
  harness.click(o.x + 300 - 8 - 10, o.y + 28 + 14);
  frames(4);
  ASSERT_TRUE(action);
  const auto* beside = std::get_if<panel_action::OpenConversationBeside>(&*action);
  ASSERT_NE(beside, nullptr) << action->index();
  EXPECT_EQ(beside->id, fs::path("/acc/two.json"));

  // Cleared so that the check below can't pass on the earlier click's action.
  action.reset();
  harness.click(o.x + 80, o.y + 14);
  frames(4);
  ASSERT_TRUE(action);
  const auto* open = std::get_if<panel_action::OpenConversation>(&*action);
  ASSERT_NE(open, nullptr) << action->index();
  EXPECT_EQ(open->id, fs::path("/acc/one.json"));
}

}  // namespace
}  // namespace drav::tools
