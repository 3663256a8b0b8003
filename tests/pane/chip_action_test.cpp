/*
 * Applies chip actions to a pane through a fake UI and checks what they leave on it: a block for
 * the command, a remembered Node version or a raised request. Commands run in a temporary home,
 * and polling to idle lets them finish.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pane/pane_draw.h"
#include "pane/pane_fixture.h"
#include "support/temp_home.h"

namespace {

using drav::pane::ChipAction;

// The chip row's "use a Node version" runs the version manager's line in a real shell.
TEST(PaneDraw, NodeVersionChipRunsNvmUseAndRefusesShellText) {
  drav::test::TempHome home;
  std::filesystem::create_directories(home.home() / ".nvm");
  // The stub echoes its first two arguments, so "stub nvm use 20.11.1" in the output shows that
  // the shell loaded this file and called the function.
  std::ofstream(home.home() / ".nvm" / "nvm.sh") << "nvm() { echo \"stub nvm $1 $2\"; }\n";
  drav::pane::fixture::FakeUi ui;
  drav::pane::Pane pane;
  pane.cwd = home.home();
  pane.output_width = 600;
  ChipAction use{ChipAction::Kind::UseNodeVersion, "", "", "20.11.1"};
  drav::pane::apply_chip_action(pane, use, ui);
  ASSERT_EQ(pane.blocks.size(), 1u);
  EXPECT_EQ(pane.blocks[0].command, "nvm use 20.11.1");
  EXPECT_EQ(pane.nvm_version, std::optional<std::string>("20.11.1"));
  EXPECT_TRUE(pane.context_refresh_requested);
  ASSERT_TRUE(drav::pane::fixture::poll_until_idle(pane, ui));
  EXPECT_NE(pane.blocks[0].output.find("stub nvm use 20.11.1"), std::string::npos) << pane.blocks[0].output;

  // A fresh pane for each value makes an empty block list mean that nothing was started.
  for (const char* bad : {"20; touch pwned", "$(id)", "v\"20", ""}) {
    drav::pane::Pane p;
    p.cwd = home.home();
    drav::pane::apply_chip_action(p, ChipAction{ChipAction::Kind::UseNodeVersion, "", "", bad}, ui);
    EXPECT_TRUE(p.blocks.empty()) << bad;
    EXPECT_FALSE(p.nvm_version.has_value()) << bad;
  }
  // The panes' cwd is this home, so a "touch pwned" that ran would leave its file here.
  EXPECT_FALSE(std::filesystem::exists(home.home() / "pwned"));
}

TEST(PaneDraw, ChipActionsRaiseTheirRequests) {
  drav::test::TempHome home;
  drav::pane::fixture::FakeUi ui;
  drav::pane::Pane pane;
  pane.cwd = home.home();
  drav::pane::apply_chip_action(pane, ChipAction{ChipAction::Kind::ReviewChanges, "", "", ""}, ui);
  EXPECT_TRUE(pane.code_review_request);
  drav::pane::apply_chip_action(pane, ChipAction{ChipAction::Kind::RunCommand, "git pull", "git pull --ff-only", ""}, ui);
  ASSERT_EQ(pane.blocks.size(), 1u);
  EXPECT_EQ(pane.blocks[0].command, "git pull");
  drav::pane::fixture::poll_until_idle(pane, ui);
}

}  // namespace
