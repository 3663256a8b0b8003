/*
 * Runs commands in a pane through real shells and checks the block each one leaves, along with the
 * helpers that size the console, build the shell line and follow a cd. A started command lives in
 * the pane's session, or in its interactive slot for a program such as less, and polling with the
 * fake UI brings its output and exit code into the last block. Tests that need only the finished
 * block use run_to_end; those that look at a command while it runs start it and poll it as
 * separate steps. The shell comes from the SHELL variable, so it has to be set before a run
 * starts.
 */
#include "pane/run_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "drav/platform/process_tree.h"
#include "pane/pane_fixture.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"

namespace drav::pane {
namespace {

using fixture::FakeUi;
using fixture::run_to_end;

class PaneRun : public drav::test::TempHomeTest {
 protected:
  // The settings store is reset here and again in TearDown, so a value one test writes, such as
  // max_blocks, does not reach the next.
  void SetUp() override {
    settings::testing::reset_settings_store();
    pane_.cwd = home();
    // Wide enough for 444 columns at 9 units a character, the size the real-shell test looks for.
    pane_.output_width = 4000;
    fixture::drain_toasts();
  }
  void TearDown() override { settings::testing::reset_settings_store(); }
  void use_shell(const std::string& shell) { temp_home_.set_env("SHELL", shell); }

  // Destroyed after TearDown but before the base class's temporary home, so a command still
  // running when a test ends loses its pane while its home folder still exists.
  Pane pane_;
  FakeUi ui_;
};

TEST(PaneRunSize, ConsoleSizeFromWidthAndCharacter) {
  struct Case {
    float width, ch;
    bool interactive;
    ConsoleSize want;
  };
  // Columns are width over character width, rounded down and kept in a range: 4000 / 9 gives 444,
  // 8000 / 9 gives 888 and is cut to 500, 100 / 9 gives 11 and is raised to 20, or to 40 for an
  // interactive program. A zero character width ends at the upper limit instead of dividing into
  // nonsense. Rows depend only on the kind of program: 50, or 40 when interactive.
  const Case cases[] = {
      {4000, 9, false, {444, 50}}, {8000, 9, false, {500, 50}}, {100, 9, false, {20, 50}},
      {100, 9, true, {40, 40}},    {4000, 9, true, {444, 40}},  {0, 9, false, {20, 50}},
      {-50, 9, false, {20, 50}},   {4000, 0, false, {500, 50}}, {1e12f, 9, true, {500, 40}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(console_size(c.width, c.ch, c.interactive), c.want) << c.width << " / " << c.ch;
}

TEST(PaneRunLine, ExportsAndNodePrefix) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> exports;
    std::optional<std::string> nvm;
    std::string want;
    std::size_t skipped;
  };
  // A quote inside a value closes the quoted string, adds an escaped quote and opens it again, so
  // it's becomes 'it'\''s'. The PATH prefix for node comes before the exports. A name that is not
  // a shell identifier drops its export and counts as skipped, while an unusable node version
  // drops only the prefix and leaves the count at 0.
  const Case cases[] = {
      {{{"NAME", "it's"}}, std::nullopt, "export NAME='it'\\''s'; make", 0},
      {{{"A", "1"}, {"B", "2"}}, std::nullopt, "export A='1'; export B='2'; make", 0},
      {{{"A", "1"}},
       "v20.11.1",
       "export PATH=\"$HOME/.nvm/versions/node/v20.11.1/bin:$PATH\"; export A='1'; make",
       0},
      {{{"X=1; touch /tmp/pwned; Y", "v"}, {"_ok9", "x"}}, std::nullopt, "export _ok9='x'; make", 1},
      {{{"9lives", "v"}, {"", "v"}}, std::nullopt, "make", 2},
      {{}, "v20; rm -rf ~", "make", 0},
  };
  for (const auto& c : cases) {
    auto got = build_run_line("  make \n", c.exports, c.nvm);
    EXPECT_EQ(got.line, c.want);
    EXPECT_EQ(got.skipped_exports, c.skipped);
  }
}

TEST_F(PaneRun, RealShellsSizeColourAndExitCode) {
  for (const char* shell : {"/bin/bash", "/bin/dash", "/usr/bin/zsh"}) {
    ASSERT_EQ(access(shell, X_OK), 0) << shell << " is missing; scripts/install-deps installs it";
    use_shell(shell);
    // stty prints rows before columns, hence the search for "50 444" below. The escape codes must
    // arrive unstripped, and exit 3 must come through as the block's own code.
    const auto& block = run_to_end(pane_, ui_, "stty size; printf '\\033[31mred\\033[0m\\n'; exit 3");
    EXPECT_EQ(block.state, shell::BlockState::Failed) << shell;
    EXPECT_EQ(block.exit_code, 3) << shell;
    EXPECT_NE(block.output.find("50 444"), std::string::npos) << shell << ": " << block.output;
    EXPECT_NE(block.output.find("\x1b[31mred"), std::string::npos) << shell;
    EXPECT_TRUE(pane_.focus_prompt_request);
    EXPECT_TRUE(pane_.context_rx.has_value());  // the exit asked for a probe at once
  }
}

TEST_F(PaneRun, SecondCommandWhileRunningAddsNothing) {
  use_shell("/bin/bash");
  run_pane_command(pane_, "sleep 5", "sleep 5", ui_);
  ASSERT_TRUE(pane_.session);
  // Taken before the second command, since a replaced session would show up as a different pid.
  int pid = pane_.session->pid();
  run_pane_command(pane_, "echo again", "echo again", ui_);
  EXPECT_EQ(pane_.blocks.size(), 1u);
  EXPECT_EQ(pane_.session->pid(), pid);
  EXPECT_EQ(pane_.next_block_id, 1u);
}

TEST_F(PaneRun, ChildEnvironmentHasTermAndNoToken) {
  use_shell("/bin/bash");
  // Set in the test process itself, so the child would inherit it unless the run removes it.
  temp_home_.set_env("DRAV_TOKEN", "secret-token-value");
  const auto& block = run_to_end(pane_, ui_, "env");
  EXPECT_EQ(block.exit_code, 0);
  EXPECT_NE(block.output.find("TERM=xterm-256color"), std::string::npos);
  EXPECT_EQ(block.output.find("DRAV_TOKEN"), std::string::npos);
}

TEST_F(PaneRun, NodeVersionFoundThroughPrefix) {
  use_shell("/bin/bash");
  auto bin = home() / ".nvm/versions/node/v20.11.1/bin";
  std::filesystem::create_directories(bin);
  {
    // The inner scope closes the script before it is run: that flushes its text, and Linux refuses
    // to execute a file still open for writing.
    std::ofstream f(bin / "node");
    f << "#!/bin/sh\necho v20.11.1\n";
  }
  // A stream creates files without the execute bit, and the PATH search needs it to run this one.
  std::filesystem::permissions(bin / "node", std::filesystem::perms::owner_all);
  pane_.nvm_version = "v20.11.1";
  const auto& block = run_to_end(pane_, ui_, "node --version");
  EXPECT_EQ(block.exit_code, 0);
  EXPECT_NE(block.output.find("v20.11.1"), std::string::npos) << block.output;
}

TEST_F(PaneRun, BadExportNameIsSkippedWithNotice) {
  use_shell("/bin/bash");
  auto marker = home() / "pwned";
  // If the first name reached the shell as code, its touch would create the marker file. The
  // second variable shows that one bad name does not stop the valid ones.
  pane_.exported_vars = {{"X=1; touch " + marker.string() + "; Y", "v"}, {"GOOD", "it's"}};
  const auto& block = run_to_end(pane_, ui_, "printf '%s\\n' \"$GOOD\"");
  EXPECT_EQ(block.exit_code, 0);
  EXPECT_NE(block.output.find("it's"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(marker));
  ASSERT_TRUE(pane_.toast);
  EXPECT_EQ(pane_.toast->text, "Skipped 1 exported variable(s) with names the shell cannot use");
}

TEST_F(PaneRun, BlocksKeptFollowClampedSetting) {
  use_shell("/bin/bash");
  struct Case {
    std::uint64_t setting, kept;
  };
  // The limit is held between 100 and 5000: 10 is raised, 100'000 is lowered and 300 is used as it
  // is.
  for (auto c : {Case{10, 100}, Case{100'000, 5000}, Case{300, 300}}) {
    settings::update_settings([&](settings::DravSettings& s) { s.max_blocks = c.setting; });
    Pane p;
    p.cwd = home();
    // 6000 old blocks exceed even the largest limit, so each case has to trim. Their ids run from
    // 0 to 5999, which makes the new block 6000, and it must still be last afterwards.
    for (std::uint64_t i = 0; i < 6000; ++i) p.blocks.push_back(shell::block_new(i, "old", "/"));
    p.next_block_id = 6000;
    run_to_end(p, ui_, "true");
    EXPECT_EQ(p.blocks.size(), c.kept) << c.setting;
    EXPECT_EQ(p.blocks.back().id, 6000u);
  }
}

TEST_F(PaneRun, FailedSpawnShowsInBlock) {
  use_shell("/bin/bash");
  // The working folder does not exist, so the start itself fails; the command still gets a block,
  // with exit code -1.
  pane_.cwd = home() / "missing-folder";
  run_pane_command(pane_, "echo hi", "echo hi", ui_);
  fixture::poll_until_idle(pane_, ui_);
  ASSERT_EQ(pane_.blocks.size(), 1u);
  const auto& block = pane_.blocks[0];
  EXPECT_EQ(block.state, shell::BlockState::Failed);
  EXPECT_EQ(block.exit_code, -1);
  // One line: "error: " and the start failure's text.
  EXPECT_EQ(block.output.rfind("error: ", 0), 0u) << block.output;
  EXPECT_GT(block.output.size(), std::string("error: \n").size()) << block.output;
  // The first line feed must also be the last character, which rules out both a missing line end
  // and a second line.
  EXPECT_EQ(block.output.find('\n'), block.output.size() - 1) << block.output;
  EXPECT_FALSE(pane_.session);
}

TEST_F(PaneRun, InteractiveProgramInstalledWithItsSize) {
  use_shell("/bin/bash");
  // 100 / 9 gives 11 columns, which the interactive minimum raises to 40.
  pane_.output_width = 100;
  run_pane_command(pane_, "less /etc/hostname", "less /etc/hostname", ui_);
  ASSERT_TRUE(pane_.interactive);
  EXPECT_FALSE(pane_.session);
  EXPECT_EQ(pane_.interactive->cols, 40u);
  EXPECT_EQ(pane_.interactive->rows, 40u);
  EXPECT_EQ(pane_.interactive->id, pane_.blocks.back().id);
  // less waits for a key, so without this q the polling below would not see it end.
  shell::write_input(pane_.interactive->session, "q");
  EXPECT_TRUE(fixture::poll_until_idle(pane_, ui_));
  EXPECT_NE(pane_.blocks.back().state, shell::BlockState::Running);
}

TEST_F(PaneRun, StalledUiLosesNoOutput) {
  use_shell("/bin/bash");
  const std::string cmd = "for i in $(seq 400); do echo line$i; done; echo END";
  run_pane_command(pane_, cmd, cmd, ui_);
  // Nothing polls during this second, so output produced meanwhile has to wait somewhere until the
  // UI reads it.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  fixture::poll_until_idle(pane_, ui_);
  const auto& out = pane_.blocks.back().output;
  // The line end is part of the search so that line1 is not found inside line10; it is "\r\n"
  // because the terminal adds the carriage return.
  for (int i = 1; i <= 400; ++i)
    ASSERT_NE(out.find("line" + std::to_string(i) + "\r\n"), std::string::npos) << i;
  EXPECT_NE(out.find("END"), std::string::npos);
  EXPECT_EQ(pane_.blocks.back().exit_code, 0);
}

// Processes of the session, read through the same snapshot the tree killer uses so a
// process that exits mid-scan is skipped rather than failing the read.
std::set<int> processes_in_group(int sid) {
  std::set<int> out;
  // Matches by session id, so background jobs in other process groups of the session count too.
  // Zombies have already exited and only await reaping, so they are left out.
  for (const auto& p : platform::snapshot_processes())
    if (p.state != 'Z' && p.sid == sid) out.insert(p.pid);
  return out;
}

TEST_F(PaneRun, ClosedPaneLeavesNoProcessOfItsTree) {
  use_shell("/bin/bash");
  int sid = 0;
  {
    Pane p;
    p.cwd = home();
    // One sleep runs in the background and the other ignores the hangup signal, a setting it keeps
    // across exec, so closing the terminal alone would not end it.
    const std::string cmd = "sleep 300 & (trap '' HUP; sleep 300)";
    run_pane_command(p, cmd, cmd, ui_);
    ASSERT_TRUE(p.session);
    sid = p.session->pid();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for the shell and both children, but two processes are enough below, as a shell may
    // replace itself with its last command instead of forking.
    while (processes_in_group(sid).size() < 3 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(processes_in_group(sid).size(), 2u);
  }
  // Leaving the scope above destroyed the pane; its processes get up to ten seconds to disappear.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!processes_in_group(sid).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(processes_in_group(sid).empty());
}

class FollowCd : public drav::test::TempHomeTest {
 protected:
  void SetUp() override { settings::testing::reset_settings_store(); }
  void TearDown() override { settings::testing::reset_settings_store(); }
};

TEST_F(FollowCd, TextRules) {
  // The followed folder is compared as an exact path, so symbolic links in the temporary home are
  // resolved first.
  auto canon = std::filesystem::canonical(home());
  std::filesystem::create_directories(canon / "src" / "deep");
  struct Case {
    std::string command;
    std::filesystem::path want;
  };
  // A result of "/start" means the pane did not move: the folder is missing, the line holds more
  // than a plain cd, or it is another command.
  const Case cases[] = {
      {"cd", canon},
      {"cd ~", canon},
      {"cd   ", canon},
      {"cd ~/src", canon / "src"},
      {"cd src/deep", canon / "src" / "deep"},
      {"cd " + (canon / "src").string(), canon / "src"},
      {"cd /nonexistent-folder-here", "/start"},
      {"cd src && make", "/start"},
      {"cdsrc", "/start"},
      {"pushd src", "/start"},
      {"  cd ..  ", canon.parent_path()},
  };
  for (const auto& c : cases) {
    Pane p;
    // Only the relative targets that should resolve begin in the home folder; the others begin in
    // "/start", so that a move, or none, is visible.
    p.cwd = c.command.find("..") != std::string::npos || c.command.find("src/deep") != std::string::npos ? canon
                                                                                                          : "/start";
    follow_cd_command(p, c.command);
    EXPECT_EQ(p.cwd, c.want) << c.command;
  }
}

TEST_F(FollowCd, RealShellMovesPaneOnlyOnSuccess) {
  temp_home_.set_env("SHELL", "/bin/bash");
  drav::test::TempDir dir;
  auto target = std::filesystem::canonical(dir.path());
  Pane p;
  p.cwd = home();
  FakeUi ui;
  run_to_end(p, ui, "cd " + target.string());
  EXPECT_EQ(p.cwd, target);
  // A failed cd must leave the pane in the folder reached before it.
  const auto& failed = run_to_end(p, ui, "cd /nonexistent");
  EXPECT_NE(failed.exit_code, 0);
  EXPECT_EQ(p.cwd, target);
  run_to_end(p, ui, "cd");
  EXPECT_EQ(p.cwd, std::filesystem::canonical(home()));
  // The next command runs in the followed folder.
  const auto& pwd = run_to_end(p, ui, "pwd");
  EXPECT_NE(pwd.output.find(std::filesystem::canonical(home()).string()), std::string::npos);
}

}  // namespace
}  // namespace drav::pane
