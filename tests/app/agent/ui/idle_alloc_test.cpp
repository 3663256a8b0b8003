// Frames that repeat what the last one drew allocate nothing in the shared widgets.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agent/ui/helpers/card_chrome.h"
#include "agent/ui/helpers/key_hint_button.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/pane_utils.h"
#include "agent/ui/helpers/tooltips.h"
#include "agent/ui/mini_chip.h"
#include "agent/agent_session.h"
#include "agent/context/library_index.h"
#include "agent/ui/composer/composer.h"
#include "agent/ui/plan_editor/plan_editor.h"
#include "agent/ui/plan_panel/plan_panel.h"
#include "drav/ui/text_layout.h"
#include "support/counted_new.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "chips/choice.h"

namespace {

using namespace drav::agent;

// Six uncounted frames come first so that storage made on first use is paid for before the three
// counted ones. Each frame resets the cursor to the same points, so the counted frames repeat the
// layout of the earlier ones exactly.
TEST(PaintHelpers, RepeatedFramesOfTheWidgetsAllocateNothing) {
  drav::test::UiHarness h;
  // Labels, ids and shortcut strings are built once out here; built inside draw they would show up
  // in the count themselves.
  const std::vector<drav::chips::ChoiceChip> chips = {{"All conversations", "all", std::nullopt},
                                         {"Files in this folder", "files", std::string("Ctrl+Shift+F")}};
  std::string current = "all";
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    menu_item_row("export_conversation_row", "Export the whole conversation", {},
                  std::string_view("Ctrl+Shift+E"), true);
    key_hint_button("Accept the spawn request", "⏎", true);
    // The header is made and filled inside the counted lambda, so setting its fields has to be
    // free of allocations as well as drawing it.
    CardHeader c;
    c.rect = drav::ui::Rect{{20, 200}, {300, 228}};
    c.icon_text = "✓";
    c.tool_name = "search_files_in_the_workspace";
    c.detail = "a needle that is long enough to need cutting in a narrow card header";
    draw_card_header(c);
    // Two different headers are drawn in each frame, so storage that remembered only the last one
    // drawn would be refilled twice a frame and fail the count.
    c.tool_name = "run_command";
    draw_card_header(c);
    ImGui::SetCursorScreenPos(ImVec2(20, 300));
    draw_conversation_mini_chip("fix the flaky build on the arm runners and the docs job");
    drav::chips::draw_choice_chips(chips, current);
  };
  h.run(6, draw);
  long during = 0;
  // allocations_in wraps draw inside the frame callback, so what the harness does around the
  // callback is left out of the sum.
  h.run(3, [&] { during += drav::test::allocations_in(draw); });
  EXPECT_EQ(during, 0);
}

// Both state and md outlive the frames: the editor sees the same string object and its own earlier
// state each time, which is what makes a frame idle.
TEST(PlanEditor, IdleFramesLayNothingOutAndAllocateNothing) {
  drav::test::UiHarness h;
  PlanEditorState state;
  std::string md = "# Plan\n\nA paragraph long enough to need its own storage, with **marks**.\n\n";
  for (int i = 0; i < 60; ++i) md += "- [ ] item **" + std::to_string(i) + "** with `code`\n";
  md += "\n```\ncode\n```\n\n---\n\n[Drav Drive: Flow](<d/f.workflow.json>)";
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    (void)draw_plan_editor(state, md, true, 3, nullptr);
  };
  h.run(6, draw);
  // Read after the six first frames, so the misses of the first layout are already in before and
  // only new ones would show.
  const auto before = drav::ui::layout_cache_stats();
  long during = 0;
  h.run(3, [&] { during += drav::test::allocations_in(draw); });
  const auto after = drav::ui::layout_cache_stats();
  EXPECT_EQ(during, 0);
  EXPECT_EQ(after.misses, before.misses);
  // Without this check, a draw that never asked the layout cache for anything would also leave the
  // misses unchanged and pass.
  EXPECT_GT(after.hits, before.hits);
}

TEST(PlanPanel, IdleFramesAllocateNothing) {
  // A plan with a prompt, a title too long for the header, and a document, each at rest; the
  // plan again in plan mode with the orchestration card's details open.
  struct Case {
    SidePanelItem item;
    bool plan_mode = false;
  };
  const Case cases[] = {
      {{"Release the build for every platform we ship, with notes and a long tail of words", "- [ ] tag it\n\ntext",
        "ship the release after the build on every runner is green again and the notes are written", std::nullopt,
        false, 0}},
      {{"Notes", "# Notes\n\nSome text that is long enough.", "", std::string("/home/ada/notes/weekly-notes.md"),
        false, 2}},
      {{"Release", "- [ ] tag it", "ship it", std::nullopt, false, 0}, true},
  };
  // A new harness and session for each case means no case profits from what an earlier one warmed
  // up, and the title in the message tells which one failed.
  for (const Case& c : cases) {
    drav::test::UiHarness h;
    AgentSession s;
    s.plan = c.item;
    s.plan_mode = c.plan_mode;
    // The details are opened only together with plan mode, so the first three cases draw the panel
    // with them closed.
    s.plan_panel.details_open = c.plan_mode;
    auto draw = [&] { draw_plan_panel(s, drav::ui::Rect{{600, 0}, {1000, 700}}); };
    h.run(6, draw);
    long during = 0;
    h.run(3, [&] { during += drav::test::allocations_in(draw); });
    EXPECT_EQ(during, 0) << c.item.title;
  }
}

// The library is read again every few seconds into a new snapshot; when its items are the
// same as before, the landing page's frames that follow allocate nothing.
TEST(LandingPage, ALibraryReadAgainWithTheSameItemsAllocatesNothing) {
  drav::test::TempHome home;
  const std::vector<LibraryItem> items = {
      {LibraryItem::Kind::Prompt, "review-the-staged-change", "Review the staged change for bugs and missing tests", true},
      {LibraryItem::Kind::Prompt, "explain-this-folder", "Explain what the code in this folder does and how", true},
      {LibraryItem::Kind::Skill, "release-notes", "Write release notes from the commits since the last tag", true}};
  (void)drav::library::set_library_scanner_for_tests([&](const std::optional<std::filesystem::path>&) {
    // A new vector and a new shared pointer are built on each scan, so a second scan gives equal
    // items at another address.
    std::vector<drav::library::LibraryItem> list;
    for (const LibraryItem& it : items) {
      drav::library::LibraryItem li;
      li.kind = it.kind == LibraryItem::Kind::Prompt ? drav::library::LibraryKind::prompt : drav::library::LibraryKind::skill;
      li.name = it.name;
      li.description = it.description;
      li.enabled = it.enabled;
      list.push_back(std::move(li));
    }
    drav::library::LibraryIndex index;
    index.items = std::make_shared<const std::vector<drav::library::LibraryItem>>(std::move(list));
    return index;
  });
  // Drops anything cached earlier in the process, so the first load has to go through the scanner
  // set above.
  drav::library::clear_library_cache_for_tests();
  drav::test::UiHarness h;
  AgentSession s;
  auto draw = [&] { draw_landing_page(s, {{0, 0}, {900, 600}}, home.home()); };
  const auto snapshot = [&] { return library_for_folder(home.home())->snapshot(); };
  // The items arrive some frames after they are asked for. The wait is bounded: 400 rounds of 5 ms
  // give up after roughly two seconds, and the ASSERT below reports it.
  for (int i = 0; i < 400 && !loaded_library_items(home.home()); ++i) {
    h.run(1, draw);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(loaded_library_items(home.home()));
  h.run(6, draw);
  // Keeps the old snapshot for the comparison below; it is taken after the six frames that drew
  // it.
  const LibraryItems first = snapshot();
  drav::library::expire_library_caches();
  // Polls without drawing, so the first frame that meets the new snapshot is one of the three
  // counted below. Adding a draw here would hide the cost that the test looks for.
  for (int i = 0; i < 400 && snapshot() == first; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    (void)library_for_folder(home.home());
  }
  ASSERT_NE(snapshot(), first);
  // The line above compares the snapshots themselves, this one their contents: a new snapshot with
  // equal items is the precondition for expecting no allocations.
  ASSERT_EQ(*snapshot(), items);
  long during = 0;
  h.run(3, [&] { during += drav::test::allocations_in(draw); });
  EXPECT_EQ(during, 0);
  (void)drav::library::set_library_scanner_for_tests({});
  drav::library::clear_library_cache_for_tests();
}

}  // namespace
