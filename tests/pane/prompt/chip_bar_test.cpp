#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <vector>

#include "chips/bar.h"
#include "drav/ui/widgets.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

namespace chips = drav::chips;
using Kind = chips::ChipAction::Kind;

// The bar drawn at (20, 700) each frame with the facts given, keeping every action.
struct BarRun {
  drav::test::TempHome home;
  drav::test::UiHarness h;
  drav::agent::ToolchainInfo facts;
  std::filesystem::path folder = "/";
  chips::ChipBarMemory memory;
  std::vector<chips::ChipAction> actions;
  void frames(int n) {
    h.run(n, [&] {
      ImGui::SetCursorScreenPos(ImVec2(20, 700));
      if (auto a = chips::draw_chip_bar(chips::ChipBarState{"~/src", facts, folder, memory, 9}))
        actions.push_back(std::move(*a));
    });
  }
  void key(int k) {
    h.chord(k);
    frames(2);
  }
  // A chip's width: 7, the icon, 5, the text, 7.
  static float chip_width(const std::string& text, float icon) {
    return 7 + icon + 5 + drav::ui::text_width(text, drav::ui::monospace_font(12)) + 7;
  }
};

TEST(ChipBar, NodeChipListsVersionsAndChoosingOneSwitches) {
  BarRun r;
  r.facts.node = drav::agent::NodeInfo{"v20.1.0", {"v22.3.0", "v20.1.0", "v18.0.0"}};
  r.frames(2);
  r.h.click(30, 710);
  r.frames(4);
  ASSERT_EQ(r.memory.open_picker, chips::OpenPicker::Node);
  EXPECT_EQ(r.memory.highlighted, 0u);
  r.key(ImGuiKey_DownArrow);
  EXPECT_EQ(r.memory.highlighted, 1u);
  r.key(ImGuiKey_Enter);  // the current version: nothing
  EXPECT_TRUE(r.actions.empty());
  r.key(ImGuiKey_DownArrow);
  EXPECT_EQ(r.memory.highlighted, 2u);
  r.key(ImGuiKey_Enter);
  ASSERT_EQ(r.actions.size(), 1u);
  EXPECT_EQ(r.actions[0].kind, Kind::UseNodeVersion);
  EXPECT_EQ(r.actions[0].version, "v18.0.0");
  EXPECT_EQ(r.memory.open_picker, chips::OpenPicker::None);
}

TEST(ChipBar, RustWithoutToolchainsShowsItsCardAndTheChangeHalfAsksForTheReview) {
  BarRun r;
  r.facts.rust = drav::agent::RustInfo{"1.75.0", {}, ""};
  r.facts.branch = drav::agent::BranchInfo{"main", 3, {"main"}};
  r.frames(2);
  r.h.click(30, 710);
  r.frames(4);
  ASSERT_EQ(r.memory.open_picker, chips::OpenPicker::Rust);
  EXPECT_NE(ImGui::FindWindowByName("info_card9"), nullptr);
  r.key(ImGuiKey_Escape);
  EXPECT_EQ(r.memory.open_picker, chips::OpenPicker::None);
  // Rust chip, 8, folder chip, 8, then the git chip: its change half starts branch width + 32 in.
  const float git_left = 20 + BarRun::chip_width("1.75.0", 12) + 8 + BarRun::chip_width("~/src", 12) + 8;
  const float branch_w = drav::ui::text_width("main", drav::ui::monospace_font(12));
  r.h.click(git_left + branch_w + 40, 710);
  r.frames(4);
  ASSERT_EQ(r.actions.size(), 1u);
  EXPECT_EQ(r.actions[0].kind, Kind::ReviewChanges);
  // The branch half opens the branch picker with its search to be focused.
  r.h.click(git_left + 10, 710);
  r.frames(4);
  EXPECT_EQ(r.memory.open_picker, chips::OpenPicker::Git);
}

TEST(ChipBar, AClickOutsideAnOpenPickerOnlyClosesIt) {
  BarRun r;
  r.facts.go = drav::agent::GoInfo{"go1.22.1", "/usr/local/go/bin/go"};
  r.frames(2);
  r.h.click(30, 710);  // Go's card
  r.frames(4);
  ASSERT_EQ(r.memory.open_picker, chips::OpenPicker::Go);
  const float dir_left = 20 + BarRun::chip_width("go1.22.1", 12) + 8;
  r.h.click(dir_left + 10, 710);  // on the folder chip: closes the card, opens nothing
  r.frames(4);
  EXPECT_EQ(r.memory.open_picker, chips::OpenPicker::None);
  r.h.click(dir_left + 10, 710);
  r.frames(4);
  EXPECT_EQ(r.memory.open_picker, chips::OpenPicker::Folder);
  EXPECT_EQ(r.memory.dir_picker.listed, std::filesystem::path("/"));
}

}  // namespace
