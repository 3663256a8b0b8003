/*
 * Runs the toolchain probe against fake tools, small shell scripts in a temporary home that print
 * a version line, so the versions found do not depend on the machine. The search path holds just
 * that folder, with links to the real which and git. Each probe sends its answer through a channel
 * with one slot, which the fixture empties as soon as the call returns. Tests add or replace tools
 * between two probes to see what is asked again. The version sort key is tested by itself at the
 * end.
 */
#include "agent/context/toolchain_probe.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "drav/platform/limited_run.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/x_session.h"

namespace drav::agent {
namespace {

namespace fs = std::filesystem;


void run_sh(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

class Toolchain : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // An environment active in the shell that started the tests would otherwise turn up in the
    // python facts.
    temp_home_.unset_env("VIRTUAL_ENV");
    // Only our fake tools and `which` on the search path; git by its full path in the fakes.
    fs::create_directories(bin());
    fs::create_symlink("/usr/bin/which", bin() / "which");
    fs::create_symlink("/usr/bin/git", bin() / "git");
    temp_home_.set_env("PATH", bin().string());
  }
  fs::path bin() const { return home() / "bin"; }
  // The script names /bin/sh in full because the search path holds no shell. Calling this again
  // with the same name replaces the tool.
  void tool(const std::string& name, const std::string& body) {
    drav::test::write_file(bin() / name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(bin() / name, fs::perms::owner_all);
  }
  // The content is "{}" whatever the marker's name; in these tests it is the file's presence that
  // selects a language.
  fs::path project(const std::string& marker) {
    const fs::path dir = home() / "proj";
    drav::test::write_file(dir / marker, "{}");
    return dir;
  }
  ToolchainInfo probe(const fs::path& folder, std::optional<std::string> chosen = std::nullopt,
                      std::optional<ToolchainInfo> previous = std::nullopt,
                      std::chrono::milliseconds limit = drav::platform::kFactChildLimit) {
    // The answer is in the channel by the time probe_toolchains returns, so try_recv needs no
    // waiting. If nothing came, the test fails and carries on with an empty result.
    auto [tx, rx] = core::make_channel<ToolchainInfo>(1);
    probe_toolchains({std::move(tx), folder, std::move(chosen), std::move(previous), limit});
    auto got = rx.try_recv();
    EXPECT_TRUE(got);
    return got ? *got : ToolchainInfo{};
  }
};

TEST_F(Toolchain, TheNearestFolderWithAMarkerDecides) {
  tool("node", "echo v20.11.0");
  tool("rustc", "echo rustc 1.75.0 '(82e1608df 2023-12-21)'");
  drav::test::write_file(home() / "ws" / "Cargo.toml", "");
  drav::test::write_file(home() / "ws" / "web" / "package.json", "{}");
  // web has its own marker, so the Cargo.toml one level up is not considered, although rustc would
  // answer.
  auto info = probe(home() / "ws" / "web");
  ASSERT_TRUE(info.node);
  EXPECT_EQ(info.node->version, "v20.11.0");
  EXPECT_EQ(info.node->installed, std::vector<std::string>{"v20.11.0"});
  EXPECT_FALSE(info.rust);
  info = probe(home() / "ws");
  EXPECT_FALSE(info.node);
  ASSERT_TRUE(info.rust);
  EXPECT_EQ(info.rust->version, "1.75.0");
}

TEST_F(Toolchain, NvmInstallsSortByNumbersAndAChosenVersionComesFirst) {
  const fs::path dir = project("package.json");
  // Ordered as text, v9.11.2 would be the highest of the three; ordered by numbers it is the
  // lowest.
  for (const char* v : {"v9.11.2", "v10.1.0", "v10.0.3"}) fs::create_directories(home() / ".nvm" / "versions" / "node" / v);
  auto info = probe(dir);
  ASSERT_TRUE(info.node);
  // There is no node on the search path, so the version is the newest one installed.
  EXPECT_EQ(info.node->version, "v10.1.0");
  EXPECT_EQ(info.node->installed, (std::vector<std::string>{"v10.1.0", "v10.0.3", "v9.11.2"}));
  // v18.0.0 is not among the installed folders: it goes to the front and the list grows from three
  // to four.
  info = probe(dir, "v18.0.0");
  EXPECT_EQ(info.node->version, "v18.0.0");
  EXPECT_EQ(info.node->installed.front(), "v18.0.0");
  EXPECT_EQ(info.node->installed.size(), 4u);
}

TEST_F(Toolchain, PythonFallsBackToPythonAndIsAbsentWithNeither) {
  const fs::path dir = project("requirements.txt");
  EXPECT_FALSE(probe(dir).python);
  tool("python", "echo Python 3.9.18");
  // Reported as it stands in the environment; the interpreter is still the one found on the search
  // path.
  temp_home_.set_env("VIRTUAL_ENV", "/srv/venv");
  auto info = probe(dir);
  ASSERT_TRUE(info.python);
  EXPECT_EQ(info.python->version, "3.9.18");
  EXPECT_EQ(info.python->interpreter, (bin() / "python").string());
  EXPECT_EQ(info.python->venv, "/srv/venv");
}

TEST_F(Toolchain, ATimedRefreshReusesFoundFactsAndAskesAgainForMissingOnes) {
  const fs::path dir = project("pyproject.toml");
  const fs::path count = home() / "python3.count";
  // Each start appends one line, so the number of lines is the number of starts.
  tool("python3", "echo x >> '" + count.string() + "'; echo Python 3.11.2");
  auto first = probe(dir);
  ASSERT_TRUE(first.python);
  EXPECT_EQ(first.python->interpreter, (bin() / "python3").string());
  const auto runs = [&] {
    std::ifstream in(count);
    return std::count(std::istreambuf_iterator<char>(in), {}, '\n');
  };
  // Later counts are compared with this one and not with 1, which leaves open how many starts a
  // full probe takes.
  const auto after_first = runs();
  auto timed = probe(dir, std::nullopt, first);
  EXPECT_EQ(runs(), after_first);  // python was found: not started again
  EXPECT_EQ(timed.python, first.python);
  (void)probe(dir);  // a full probe after a command finished
  EXPECT_GT(runs(), after_first);
}

TEST_F(Toolchain, RustAndGoFromTheirTools) {
  drav::test::write_file(home() / "proj" / "Cargo.toml", "");
  drav::test::write_file(home() / "proj" / "go.mod", "module x\n");
  // The rustup script prints only the stable toolchain, so nightly in the result shows that the
  // list comes from these folders. From rustup comes the default, without its "(default)" mark.
  fs::create_directories(home() / ".rustup" / "toolchains" / "stable-x86_64-unknown-linux-gnu");
  fs::create_directories(home() / ".rustup" / "toolchains" / "nightly-x86_64-unknown-linux-gnu");
  tool("rustc", "echo rustc 1.75.0 '(82e1608df 2023-12-21)'");
  tool("rustup", "echo 'stable-x86_64-unknown-linux-gnu (default)'");
  tool("go", "echo go version go1.21.5 linux/amd64");
  auto info = probe(home() / "proj");
  ASSERT_TRUE(info.rust);
  EXPECT_EQ(info.rust->toolchains, (std::vector<std::string>{"nightly-x86_64-unknown-linux-gnu",
                                                             "stable-x86_64-unknown-linux-gnu"}));
  EXPECT_EQ(info.rust->default_toolchain, "stable-x86_64-unknown-linux-gnu");
  ASSERT_TRUE(info.go);
  EXPECT_EQ(info.go->version, "1.21.5");
  EXPECT_EQ(info.go->path, (bin() / "go").string());
}

TEST_F(Toolchain, BranchFactsOfRealRepositories) {
  const fs::path repo = home() / "repo";
  fs::create_directories(repo);
  const std::string g = "git -C '" + repo.string() + "' ";
  // Name and address are passed on the command line because the repository has no committer
  // configured.
  run_sh(g + "init -q -b main && " + g + "-c user.email=t@e -c user.name=T commit -q --allow-empty -m one");
  run_sh(g + "branch topic");
  for (const char* f : {"a", "b", "c"}) drav::test::write_file(repo / f, "x");
  // No marker anywhere: still the branch.
  auto info = probe(repo);
  EXPECT_FALSE(info.node || info.python || info.rust || info.go);
  ASSERT_TRUE(info.branch);
  EXPECT_EQ(info.branch->name, "main");
  // The three untracked files count as changes.
  EXPECT_EQ(info.branch->changed, 3u);
  EXPECT_EQ(info.branch->branches, (std::vector<std::string>{"main", "topic"}));
  // A worktree's .git is a file.
  run_sh(g + "worktree add -q '" + (home() / "wt").string() + "' topic");
  info = probe(home() / "wt");
  ASSERT_TRUE(info.branch);
  EXPECT_EQ(info.branch->name, "topic");
  // A detached head gives the short commit.
  run_sh(g + "checkout -q --detach");
  const std::string short_commit = test::command_output(g + "rev-parse --short HEAD");
  info = probe(repo);
  ASSERT_TRUE(info.branch);
  // The command's output keeps its final newline, so the expected side gets one too.
  EXPECT_EQ(info.branch->name + "\n", short_commit);
  test::TempDir outside;
  EXPECT_FALSE(probe(outside.path()).branch);
}

// A node that hangs is killed after 10 s and counts as no answer; the next probe runs. A
// two-second limit stands in for the ten.
TEST_F(Toolchain, AHangingNodeIsKilledAndTheNextProbeRuns) {
  EXPECT_EQ(platform::kFactChildLimit, std::chrono::seconds(10));
  const fs::path dir = project("package.json");
  const fs::path pid_file = home() / "node.pid";
  // With exec the sleep keeps the shell's process id, so the number written to the file is that of
  // the process that hangs. Its path is given in full because the search path does not contain it.
  tool("node", "echo $$ > '" + pid_file.string() + "'; exec /bin/sleep 60");
  const auto t0 = std::chrono::steady_clock::now();
  auto info = probe(dir, std::nullopt, std::nullopt, std::chrono::seconds(2));
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, std::chrono::seconds(2));
  EXPECT_LT(took, std::chrono::seconds(12));
  EXPECT_FALSE(info.node);  // no answer and nothing installed
  std::ifstream in(pid_file);
  pid_t pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  // Signal 0 sends nothing and just asks whether the process exists. A killed child that nobody
  // has waited for still exists, so this also needs it to have been reaped.
  EXPECT_NE(::kill(pid, 0), 0);  // gone with its tree
  tool("node", "echo v22.1.0");
  info = probe(dir);
  ASSERT_TRUE(info.node);
  EXPECT_EQ(info.node->version, "v22.1.0");
}

TEST(ToolchainVersionKey, NumbersOfTheFirstThreeParts) {
  using K = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
  // Leading v's are skipped, and a part that is missing or has no digits counts as 0. Reading
  // stops at the first other character, so "3.4.5rc1.7" gives 5 for its third part and the 7 is
  // ignored.
  struct Case {
    const char* text;
    K want;
  } cases[] = {{"v10.1.0", K{10, 1, 0}}, {"vv9.11.2", K{9, 11, 2}}, {"1.2", K{1, 2, 0}}, {"x.y.z", K{0, 0, 0}},
               {"3.4.5rc1.7", K{3, 4, 5}}, {"", K{0, 0, 0}}, {"12abc", K{12, 0, 0}}};
  for (const auto& c : cases) EXPECT_EQ(version_sort_key(c.text), c.want) << c.text;
  EXPECT_GT(version_sort_key("v10.0.0"), version_sort_key("v9.99.99"));
}

}  // namespace
}  // namespace drav::agent
