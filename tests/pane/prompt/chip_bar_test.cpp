#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <vector>

#include "agent/context/toolchain_probe.h"
#include "chips/bar.h"
#include "support/file_bytes.h"
#include "support/test_dirs.h"
#include "support/x_session.h"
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

// The project's facts as the pane gets them: the real probe, with the fake node, rustc, rustup
// and go of tests/pane/prompt/fake_tools and the real python3, which and git on the search path.
struct ProbedProject {
  drav::test::TempHome home;
  std::filesystem::path bin = home.home() / "bin";
  std::filesystem::path proj = home.home() / "proj";
  ProbedProject() {
    namespace fs = std::filesystem;
    fs::create_directories(bin);
    for (const char* tool : {"node", "rustc", "rustup", "go"})
      fs::create_symlink(fs::path(DRAV_SOURCE_DIR) / "tests/pane/prompt/fake_tools" / tool, bin / tool);
    for (const char* tool : {"python3", "which", "git"}) fs::create_symlink(fs::path("/usr/bin") / tool, bin / tool);
    home.unset_env("VIRTUAL_ENV");
    home.set_env("PATH", bin.string());
    for (const char* v : {"v18.19.0", "v20.11.1"}) fs::create_directories(home.home() / ".nvm/versions/node" / v);
    for (const char* t : {"stable-x86_64-unknown-linux-gnu", "nightly-x86_64-unknown-linux-gnu"})
      fs::create_directories(home.home() / ".rustup/toolchains" / t);
    for (const char* marker : {"package.json", "pyproject.toml", "Cargo.toml", "go.mod"})
      drav::test::write_file(proj / marker, "\n");
    EXPECT_EQ(drav::test::command_output("git -C '" + proj.string() + "' init -q -b main && git -C '" + proj.string() +
                                         "' -c user.email=t@example.com -c user.name=t commit -q --allow-empty -m one && echo ok"),
              "ok\n");
  }
  drav::agent::ToolchainInfo probe() {
    auto [tx, rx] = drav::core::make_channel<drav::agent::ToolchainInfo>(1);
    drav::agent::probe_toolchains({std::move(tx), proj, std::nullopt, std::nullopt});
    auto got = rx.try_recv();
    EXPECT_TRUE(got);
    return got ? *got : drav::agent::ToolchainInfo{};
  }
};

TEST(ChipBar, FakeToolsOnThePathGiveEveryChipItsVersion) {
  ProbedProject p;
  const drav::agent::ToolchainInfo facts = p.probe();
  // Python's version as python3 itself prints it ("Python 3.11.2").
  const std::string python = drav::test::command_output("/usr/bin/python3 --version");
  ASSERT_TRUE(python.starts_with("Python ")) << python;
  ASSERT_TRUE(facts.node && facts.python && facts.rust && facts.go && facts.branch);
  EXPECT_EQ(facts.node->version, "v20.11.1");
  EXPECT_EQ(facts.node->installed, (std::vector<std::string>{"v20.11.1", "v18.19.0"}));
  EXPECT_EQ(facts.python->version, python.substr(7, python.size() - 8));
  EXPECT_EQ(facts.python->interpreter, (p.bin / "python3").string());
  EXPECT_EQ(facts.rust->version, "1.75.0");
  EXPECT_EQ(facts.rust->default_toolchain, "stable-x86_64-unknown-linux-gnu");
  EXPECT_EQ(facts.go->version, "1.22.1");
  EXPECT_EQ(facts.branch->name, "main");

  BarRun r;
  r.facts = facts;
  r.frames(2);
  // Node, Python, Rust, Go, the folder, then git: each chip as wide as its own text.
  float x = 20;
  struct Chip {
    std::string text;
    float icon;
  };
  const Chip chips_in_order[] = {{"v20.11.1", 13}, {facts.python->version, 12}, {"1.75.0", 12}, {"1.22.1", 12}, {"~/src", 12}};
  std::vector<float> lefts;
  for (const Chip& c : chips_in_order) {
    lefts.push_back(x);
    x += BarRun::chip_width(c.text, c.icon) + 8;
  }
  // The Rust chip lists the two toolchains, sorted, the default (stable) ticked: Down onto it
  // and Enter does nothing; Down again wraps to nightly, which Enter picks.
  r.h.click(lefts[2] + 5, 710);
  r.frames(4);
  ASSERT_EQ(r.memory.open_picker, chips::OpenPicker::Rust);
  r.key(ImGuiKey_DownArrow);
  r.key(ImGuiKey_Enter);
  EXPECT_TRUE(r.actions.empty());
  r.key(ImGuiKey_DownArrow);
  r.key(ImGuiKey_Enter);
  ASSERT_EQ(r.actions.size(), 1u);
  EXPECT_EQ(r.actions[0].shown, "rustup default nightly-x86_64-unknown-linux-gnu");
  EXPECT_EQ(r.actions[0].line, "rustup default 'nightly-x86_64-unknown-linux-gnu'");
  // The Node chip's list: Enter on the second row asks for that version.
  r.h.click(lefts[0] + 5, 710);
  r.frames(4);
  ASSERT_EQ(r.memory.open_picker, chips::OpenPicker::Node);
  r.key(ImGuiKey_DownArrow);
  r.key(ImGuiKey_Enter);
  ASSERT_EQ(r.actions.size(), 2u);
  EXPECT_EQ(r.actions[1].kind, Kind::UseNodeVersion);
  EXPECT_EQ(r.actions[1].version, "v18.19.0");
  // The Go chip's card, then the git chip after the folder chip.
  r.h.click(lefts[3] + 5, 710);
  r.frames(4);
  EXPECT_EQ(r.memory.open_picker, chips::OpenPicker::Go);
  EXPECT_NE(ImGui::FindWindowByName("info_card9"), nullptr);
  r.key(ImGuiKey_Escape);
  r.h.click(x + 10, 710);
  r.frames(4);
  EXPECT_EQ(r.memory.open_picker, chips::OpenPicker::Git);
}

TEST(ChipBar, RustWithoutToolchainsFromTheFakeToolsShowsTheCard) {
  ProbedProject p;
  std::filesystem::remove_all(p.home.home() / ".rustup");
  const drav::agent::ToolchainInfo facts = p.probe();
  ASSERT_TRUE(facts.rust);
  EXPECT_EQ(facts.rust->version, "1.75.0");
  EXPECT_TRUE(facts.rust->toolchains.empty());
  BarRun r;
  r.facts = drav::agent::ToolchainInfo{};
  r.facts.rust = facts.rust;
  r.frames(2);
  r.h.click(30, 710);
  r.frames(4);
  ASSERT_EQ(r.memory.open_picker, chips::OpenPicker::Rust);
  EXPECT_NE(ImGui::FindWindowByName("info_card9"), nullptr);
  EXPECT_EQ(ImGui::FindWindowByName("9:rust"), nullptr);
}

}  // namespace
