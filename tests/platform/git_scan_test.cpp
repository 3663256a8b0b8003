/*
 * Builds real repositories in a GitSandbox, asks git_command for a command on a folder, and checks
 * what the scan of that repository's own config put into the command's environment.
 * found_overrides reads those overrides back, the sandbox's logging git shows when a scan was
 * answered from the cache, and marker files show whether a configured program ran. Cache, clock
 * and log sink are set through free functions and outlive a single test, so the fixture and
 * LogCapture put them back. The two hostile fixtures prepare their repository with plain git first
 * and plant the programs last, so the marker folder is still empty when a test starts.
 */
#include "drav/platform/git_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "drav/core/log_sink.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/safe_git.h"
#include "platform/git_fixtures.h"

namespace drav::platform {
namespace {

using drav::testing::GitSandbox;
using drav::testing::ScopedEnv;
using drav::testing::TempDir;
using drav::testing::read_file;
using drav::testing::write_file;

// Has the form of an object name, but nothing in the sandbox needs to hold that object: a gitlink
// names a commit of another repository, and git records it in the index without looking it up.
const char* kSha = "0123456789abcdef0123456789abcdef01234567";

// The overrides a command carries beyond the fixed ones: key -> value.
std::map<std::string, std::string> found_overrides(const Command& cmd) {
  std::map<std::string, std::string> out;
  // Git reads extra configuration from numbered pairs, GIT_CONFIG_KEY_0 with GIT_CONFIG_VALUE_0
  // and so on, up to this count. A command without the count reads as 0 and gives an empty map.
  int n = std::stoi(cmd.env_value("GIT_CONFIG_COUNT").value_or("0"));
  for (int i = 0; i < n; ++i) {
    auto k = cmd.env_value("GIT_CONFIG_KEY_" + std::to_string(i));
    auto v = cmd.env_value("GIT_CONFIG_VALUE_" + std::to_string(i));
    // If a key came twice the later value would stay, which is also how git settles a key that
    // takes one value.
    if (k && v) out[*k] = *v;
  }
  // Erased by name, whatever the value, so a repository key that is also one of the fixed
  // overrides does not show up in the result.
  for (auto [k, v] : SAFE_GIT_CONFIG) out.erase(std::string(k));
  // Removed on its own because the commands that keep hooks carry one override fewer than the
  // others.
  out.erase("core.hooksPath");
  return out;
}

// Collects the lines the scan logs for as long as the object lives. The sink holds a pointer to
// this object, so it must not be moved or outlived by the sink; one capture at a time, since a
// second would take over the sink.
class LogCapture {
 public:
  LogCapture() {
    set_git_scan_log_sink([this](std::string_view line) {
      std::lock_guard g(lock_);
      // Copies the text, since a string_view does not keep the line alive after the call.
      lines_.emplace_back(line);
    });
  }
  // Runs before the members are destroyed, so the sink is gone by the time the lock and the list
  // are.
  ~LogCapture() { set_git_scan_log_sink({}); }
  std::vector<std::string> lines() {
    std::lock_guard g(lock_);
    // Returns a copy made under the lock, so a caller can walk it while further lines arrive.
    return lines_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// Gives each test an empty cache; without that, spawn counts and cache sizes would depend on which
// tests ran before.
class GitScanTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_git_scan_cache(); }
  void TearDown() override {
    // SetUp does not touch the clock, so a test's frozen clock has to be dropped here or the next
    // test would run on it.
    set_git_scan_clock({});
    clear_git_scan_cache();
  }
  // As a member it is built before SetUp and destroyed after TearDown, so HOME, PATH and the git
  // variables point into the sandbox for the whole test.
  GitSandbox sb;
};

// A record is mode, object name, stage, a tab and then the path. Mode 160000 marks a gitlink;
// other modes, a missing tab or a record cut short give nullopt. The byte 0xff is not valid UTF-8
// and comes back as the three bytes of U+FFFD.
TEST(GitScanParse, GitlinkRecords) {
  struct Case {
    std::string record;
    std::optional<std::string> want;
  } cases[] = {
      {std::string("160000 ") + kSha + " 0\tsub/a", "sub/a"},
      {std::string("100644 ") + kSha + " 0\tfile", std::nullopt},
      {std::string("160000 ") + kSha + " 0 no tab", std::nullopt},
      {"160000\tx", std::nullopt},
      {std::string("160000 ") + kSha + " 0\tbad\xff", "bad\xEF\xBF\xBD"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_gitlink_entry(c.record), c.want) << c.record;
  // The NUL ends are added as single characters because a string literal would stop at them. With
  // NUL as the separator, the blank in "m 2" is part of the path.
  std::string listing = std::string("100644 ") + kSha + " 0\ta.txt" + '\0' + "160000 " + kSha + " 0\tm1" + '\0' +
                        "160000 " + kSha + " 0\tm 2" + '\0';
  EXPECT_EQ(parse_ls_files_gitlinks(listing), (std::vector<std::string>{"m1", "m 2"}));
}

TEST_F(GitScanTest, FindsPlainAndLinkedRepositories) {
  ASSERT_TRUE(sb.git(sb.root(), "init -q main"));
  // The linked work tree added next needs a commit to start from.
  ASSERT_TRUE(sb.git(sb / "main", "commit -q --allow-empty -m base"));
  ASSERT_TRUE(sb.git(sb / "main", "worktree add -q ../wt"));
  auto plain = find_git_dir(sb / "main");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->linked);
  EXPECT_EQ(plain->git_dir, sb / "main/.git");
  EXPECT_EQ(plain->common_dir, plain->git_dir);

  auto linked = find_git_dir(sb / "wt");
  ASSERT_TRUE(linked);
  EXPECT_TRUE(linked->linked);
  // In a linked work tree .git is a file that names this folder. Its index lives here, while the
  // main config is shared through the common folder, so the two paths differ.
  EXPECT_EQ(linked->git_dir, sb / "main/.git/worktrees/wt");
  EXPECT_EQ(linked->common_dir, sb / "main/.git");
  // The config comes from the common folder, config.worktree and the index from the work tree's
  // own one. A wrong folder here would mean watching a file that does not change when the
  // repository does.
  EXPECT_EQ(watched_git_files(*linked),
            (std::vector<std::filesystem::path>{sb / "main/.git/config", sb / "main/.git/worktrees/wt/config.worktree",
                                                sb / "main/.git/worktrees/wt/index"}));
  // Only the folder itself is looked at.
  std::filesystem::create_directories(sb / "main/deeper");
  // Climbing to a parent folder is left to git_command, which another test calls from src/deep.
  EXPECT_FALSE(find_git_dir(sb / "main/deeper"));
  // A .git file without a gitdir line, and CRLF lines.
  write_file(sb / "odd/.git", "nothing here\n");
  EXPECT_FALSE(find_git_dir(sb / "odd"));
  // The gitdir line comes second and ends in two blanks and a carriage return; the path must come
  // out without them, and the line before it must be passed over.
  write_file(sb / "crlf/.git", "x\r\ngitdir: " + (sb / "main/.git").string() + "  \r\n");
  auto crlf = find_git_dir(sb / "crlf");
  ASSERT_TRUE(crlf);
  EXPECT_EQ(crlf->git_dir, sb / "main/.git");
}

// Pins the number of fixed overrides: six with hooks off, five when hooks are kept. Adding a fixed
// override means changing both numbers.
TEST_F(GitScanTest, OutsideAnyRepositoryOnlyTheFixedOverrides) {
  TempDir outside;
  auto cmd = git_command(outside.path());
  EXPECT_EQ(cmd.env_value("GIT_CONFIG_COUNT"), "6");
  EXPECT_TRUE(found_overrides(cmd).empty());
  EXPECT_EQ(git_command_with_hooks(outside.path()).env_value("GIT_CONFIG_COUNT"), "5");
}

TEST_F(GitScanTest, LocalKeysGetNeutralValuesGlobalOnesAreIgnored) {
  ASSERT_TRUE(sb.git(sb.root(), "init -q repo"));
  ASSERT_TRUE(sb.git(sb / "repo", "config filter.x.smudge 'touch smudged'"));
  ASSERT_TRUE(sb.git(sb / "repo", "config core.sshCommand 'ssh -i key'"));
  // The `|| true` lets the line succeed even if git refuses --worktree here; no check below
  // depends on this key.
  ASSERT_TRUE(sb.git(sb / "repo", "config --worktree diff.y.textconv cat || true"));
  // GIT_CONFIG_GLOBAL sends this into the sandbox's gitconfig, not the developer's own. The scan
  // must leave it out because it is the user's choice and not the repository's.
  ASSERT_TRUE(sb.git(sb.root(), "config --global merge.g.driver 'touch global'"));
  ASSERT_TRUE(sb.git(sb.root(), "config --global user.signingkey none"));
  auto keys = scan_git_config_for_drivers(sb / "repo");
  EXPECT_NE(std::find(keys.begin(), keys.end(), "filter.x.smudge"), keys.end());
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "merge.g.driver"), keys.end());
  std::filesystem::create_directories(sb / "repo/src/deep");
  auto overrides = found_overrides(git_command(sb / "repo/src/deep"));  // found by walking up
  EXPECT_EQ(overrides.at("filter.x.smudge"), "");
  // Git prints section and variable names in lower case, so the key set as core.sshCommand is
  // found under this spelling. Its neutral value is a working program, as git still needs one for
  // ssh remotes.
  EXPECT_EQ(overrides.at("core.sshcommand"), "ssh");
  EXPECT_FALSE(overrides.contains("merge.g.driver"));
}

// Counts git processes to tell a cached answer from a fresh scan. Setup through sb.git calls
// /usr/bin/git directly and is not logged, so the count covers the scan's own calls.
TEST_F(GitScanTest, CacheReusedFor14SecondsWhileStampsMatch) {
  ASSERT_TRUE(sb.git(sb.root(), "init -q repo"));
  ASSERT_TRUE(sb.git(sb / "repo", "config filter.x.clean 'touch x'"));
  auto base = std::chrono::steady_clock::now();
  // Shared with the clock function, so writing to *offset moves time on without sleeping. Between
  // writes the clock stands still, however long the test takes.
  auto offset = std::make_shared<std::chrono::seconds>(0);
  set_git_scan_clock([base, offset] { return base + *offset; });

  (void)git_command(sb / "repo");
  std::size_t cold = sb.spawn_count();
  EXPECT_EQ(cold, 2u);  // the config scan and the submodule listing
  for (int i = 0; i < 100; ++i) (void)git_command(sb / "repo");
  EXPECT_EQ(sb.spawn_count(), cold);

  *offset = std::chrono::seconds(14);
  (void)git_command(sb / "repo");
  // 14 seconds is the last whole second at which the entry is still used; at 15 both processes run
  // again, taking the count from 2 to 4.
  EXPECT_EQ(sb.spawn_count(), cold);
  *offset = std::chrono::seconds(15);
  (void)git_command(sb / "repo");
  EXPECT_EQ(sb.spawn_count(), cold + 2);

  // A changed config forces a new scan at once, and its new key is applied.
  ASSERT_TRUE(sb.git(sb / "repo", "config diff.z.command 'touch z'"));
  // The clock has not moved since the last scan, so only the changed config file can cause this
  // one.
  auto cmd = git_command(sb / "repo");
  EXPECT_EQ(sb.spawn_count(), cold + 4);
  EXPECT_EQ(found_overrides(cmd).at("diff.z.command"), "");
  // So does a changed index.
  write_file(sb / "repo/f", "x");
  // Writing f leaves the index alone; it is the add that rewrites it. The index counts because it
  // holds the gitlinks that lead to submodules.
  ASSERT_TRUE(sb.git(sb / "repo", "add f"));
  (void)git_command(sb / "repo");
  EXPECT_EQ(sb.spawn_count(), cold + 6);
}

// Folders outside a repository take a cache entry too, so plain temp folders are enough to fill
// it.
TEST_F(GitScanTest, CacheEmptiedPastItsBound) {
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (std::size_t i = 0; i < kGitScanCacheLimit + 1; ++i) {
    // The folders are kept alive so that each path is distinct and takes an entry of its own.
    dirs.push_back(std::make_unique<TempDir>());
    (void)git_command(dirs.back()->path());
  }
  // The bound is checked before an entry goes in, and a cache holding exactly the limit still
  // accepts one more. The next new folder finds it past the limit, empties it and is then the
  // single entry.
  EXPECT_EQ(git_scan_cache_size(), kGitScanCacheLimit + 1);
  TempDir one_more;
  (void)git_command(one_more.path());
  EXPECT_EQ(git_scan_cache_size(), 1u);
}

// Makes `dir` a repository whose index holds gitlinks at `paths`.
void repo_with_gitlinks(GitSandbox& sb, const std::filesystem::path& dir, const std::vector<std::string>& paths) {
  std::filesystem::create_directories(dir);
  // A failed ASSERT leaves only this helper, not the test that called it; the macro also requires
  // the helper to return void.
  ASSERT_TRUE(sb.git(dir, "init -q ."));
  std::string args;
  // Writes the entry straight into the index, with no checkout and no commit to point at. The
  // paths reach the shell unquoted, so they must not hold blanks.
  for (const auto& p : paths) args += std::string(" --cacheinfo 160000,") + kSha + "," + p;
  // A fresh init has no index file, so a repository with no paths is left without one.
  if (!paths.empty()) {
    ASSERT_TRUE(sb.git(dir, "update-index --add" + args));
  }
}

// top/s/s/s/s/s: a chain of submodules five deep, each level with its own driver key.
void submodule_chain(GitSandbox& sb, const std::filesystem::path& top) {
  std::filesystem::path level = top;
  for (int i = 0; i < 6; ++i) {
    // Levels 0 to 4 get a gitlink named s, and level 5 ends the chain. The next round creates the
    // folder that the gitlink names and makes it a repository.
    repo_with_gitlinks(sb, level, i < 5 ? std::vector<std::string>{"s"} : std::vector<std::string>{});
    ASSERT_TRUE(sb.git(level, "config diff.level" + std::to_string(i) + ".command 'touch l'"));
    level /= "s";
  }
}

// Depth counts from the first submodule as 0, so level 1 is depth 0 and level 4 is depth 3, the
// last one read. Level 5 would be depth 4: its key is missing, and the log line gives the 4
// submodules read and the depth refused.
TEST_F(GitScanTest, SubmoduleChainStopsBelowDepthThree) {
  LogCapture log;
  submodule_chain(sb, sb / "top");
  auto overrides = found_overrides(git_command(sb / "top"));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(overrides.contains("diff.level" + std::to_string(i) + ".command")) << i;
  EXPECT_FALSE(overrides.contains("diff.level5.command"));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"{\"event\":\"gitspawn_submodule_bound\",\"submodules\":4,\"depth\":4}"});
}

TEST_F(GitScanTest, AtMost64SubmodulesPerScan) {
  LogCapture log;
  std::vector<std::string> paths;
  // Three-digit numbers keep the names in numeric order when git sorts the index: m100 to m169,
  // then not-checked-out.
  for (int i = 0; i < 70; ++i) paths.push_back("m" + std::to_string(100 + i));
  paths.push_back("not-checked-out");
  repo_with_gitlinks(sb, sb / "big", paths);
  std::string inits = "init -q m100";
  // sb.git puts the full path to git before the first command only, so each further one names it
  // itself.
  for (int i = 1; i < 70; ++i) inits += " && /usr/bin/git init -q m" + std::to_string(100 + i);
  ASSERT_TRUE(sb.git(sb / "big", inits));
  (void)git_command(sb / "big");
  auto lines = log.lines();
  // 70 submodules are checked out and 64 are read, which leaves one line for each of the other 6.
  // The path without a checkout adds no line.
  EXPECT_EQ(lines.size(), 6u);
  for (const auto& l : lines) EXPECT_EQ(l, "{\"event\":\"gitspawn_submodule_bound\",\"submodules\":64,\"depth\":0}");
}

// Uses no LogCapture, which would take the lines for itself. Its destructor leaves an empty sink,
// and in that state the lines have to reach the support log.
TEST_F(GitScanTest, BoundLinesReachTheSupportLog) {
  core::reset_log_sink_for_tests();
  // What the surrounding environment holds for these two names must not decide the outcome.
  ScopedEnv on("DRAV_SUPPORT_LOG", std::nullopt), debug("DRAV_DEBUG_LOG", std::nullopt);
  core::open_debug_log(sb / "data");
  submodule_chain(sb, sb / "top");
  (void)git_command(sb / "top");
  // Lets go of the log before the file is read and before the sandbox folder goes away.
  core::reset_log_sink_for_tests();
  std::string log = drav::testing::read_file(sb / "data/support.log");
  EXPECT_EQ(log, "{\"event\":\"gitspawn_submodule_bound\",\"submodules\":4,\"depth\":4}\n");
}

// A repository whose own configuration names a program for every key git could run, with
// attributes routing files through the drivers and hooks; each writes a marker if it runs.
class GitScanHostileRepo : public GitScanTest {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so the cache is cleared only if it is called here.
    GitScanTest::SetUp();
    repo = sb / "hostile";
    markers = sb / "markers";
    std::filesystem::create_directories(markers);
    ASSERT_TRUE(sb.git(sb.root(), "init -q hostile"));
    write_file(repo / "a.txt", "one\n");
    ASSERT_TRUE(sb.git(repo, "add a.txt && /usr/bin/git commit -q -m base"));
    ASSERT_TRUE(sb.git(repo, "checkout -q -b other && echo other > a.txt && /usr/bin/git commit -q -am other"));
    // Both branches now change the same line of a.txt, so merging them needs a real content merge,
    // which is when git turns to a merge driver.
    ASSERT_TRUE(sb.git(repo, "checkout -q main && echo mine > a.txt && /usr/bin/git commit -q -am mine"));
    auto t = [&](const std::string& name) { return "touch " + (markers / name).string(); };
    // The commits above were made before these keys exist, so setup does not run the programs.
    // commit.gpgsign makes a plain commit call for gpg, which would otherwise stay unused.
    const std::vector<std::pair<std::string, std::string>> config{
        {"filter.x.clean", t("clean")},       {"filter.x.smudge", t("smudge")},
        {"filter.x.process", t("process")},   {"filter.x.required", "true"},
        {"diff.x.command", t("diffcmd")},     {"diff.x.textconv", t("textconv")},
        {"diff.external", t("external")},     {"merge.x.driver", t("merge")},
        {"core.editor", t("editor")},         {"core.askpass", t("askpass")},
        {"core.sshCommand", t("ssh")},        {"sequence.editor", t("seqeditor")},
        {"gpg.program", t("gpg")},            {"gpg.ssh.program", t("gpgssh")},
        {"gpg.x509.program", t("gpgsm")},     {"commit.gpgsign", "true"},
        {"credential.helper", "!" + t("cred")}, {"submodule.recurse", "true"},
        {"core.pager", t("pager")},           {"core.fsmonitor", t("fsmonitor")},
    };
    // The single quotes hand a value such as `touch <path>` to git as one argument, so no value
    // may hold a single quote itself.
    for (auto& [k, v] : config) ASSERT_TRUE(sb.git(repo, "config " + k + " '" + v + "'"));
    write_file(repo / ".gitattributes", "* filter=x diff=x merge=x\n");
    // The mode matters: git skips a hook file that is not executable.
    for (const char* hook : {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "post-checkout",
                             "post-merge", "pre-merge-commit", "reference-transaction", "post-index-change"})
      write_file(repo / ".git/hooks" / hook, "#!/bin/sh\n" + t(std::string("hook-") + hook) + "\n", 0755);
  }

  std::vector<std::string> markers_made() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(markers)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted to compare as lists.
    std::sort(out.begin(), out.end());
    return out;
  }

  int run(Command cmd) {
    // A program that asks for input gets end of file instead of hanging the test.
    cmd.set_stdin(Stdio::null());
    auto out = cmd.output();
    // -1 means there was no result at all. The callers ignore the code, since a step may fail for
    // git's own reasons and only the markers count.
    return out ? out->status.code() : -1;
  }

  std::filesystem::path repo, markers;
};

TEST_F(GitScanHostileRepo, NoProgramOfTheRepositoryRunsThroughGitCommands) {
  write_file(repo / "a.txt", "changed\n");
  write_file(repo / "b.txt", "new\n");
  const std::vector<std::vector<std::string>> ops{
      {"status"},
      {"diff"},
      {"log", "-p", "-2"},
      {"show", "HEAD"},
      {"add", "-A"},
      {"commit", "-m", "via drav"},
      {"checkout", "-q", "other"},
      {"checkout", "-q", "main"},
      {"merge", "-m", "merge other", "other"},
      {"commit", "-a", "-m", "after merge"},
  };
  for (const auto& op : ops) {
    // Built anew for each step, because steps such as add and checkout change the index that the
    // scan depends on.
    auto cmd = git_command(repo);
    cmd.args(op);
    run(std::move(cmd));
    EXPECT_EQ(markers_made(), std::vector<std::string>{}) << op.front();
  }
  // Here the shell starts git itself and nothing is added to its command line, yet the marker
  // folder must stay empty.
  run(shell_command_in_dir("git commit --allow-empty -m 'from the shell'; git log -p -1", repo));
  EXPECT_EQ(markers_made(), std::vector<std::string>{});

  // Keeping hooks does run them (and only them).
  auto with_hooks = git_command_with_hooks(repo);
  with_hooks.args({"commit", "--allow-empty", "-m", "hooks kept"});
  run(std::move(with_hooks));
  auto made = markers_made();
  EXPECT_NE(std::find(made.begin(), made.end(), "hook-pre-commit"), made.end());
  // Keeping hooks must not bring back the drivers, editors or signing programs, so a marker
  // without the hook- prefix fails.
  for (const auto& m : made) EXPECT_TRUE(m.starts_with("hook-")) << m;
}

TEST_F(GitScanHostileRepo, EveryProgramKeyIsFoundAndNeutralised) {
  auto overrides = found_overrides(git_command(repo));
  // A key gets an empty value where git can do without a program, git's usual program where it
  // needs one, and false for switches. filter.x.required has to be false because git fails on a
  // required filter that has no command.
  std::map<std::string, std::string> want{
      {"core.askpass", ""},        {"core.editor", ""},         {"core.sshcommand", "ssh"},
      {"credential.helper", ""},   {"diff.external", ""},       {"diff.x.command", ""},
      {"diff.x.textconv", ""},     {"filter.x.clean", ""},      {"filter.x.process", ""},
      {"filter.x.required", "false"}, {"filter.x.smudge", ""},  {"gpg.program", "gpg"},
      {"gpg.ssh.program", "ssh-keygen"}, {"gpg.x509.program", "gpgsm"}, {"merge.x.driver", ""},
      {"sequence.editor", ""},     {"submodule.recurse", "false"},
  };
  // Compares whole maps, so an extra key fails as a missing one does. A key set above but absent
  // here, such as core.pager, is either a fixed override that found_overrides removed or one the
  // scan does not report.
  EXPECT_EQ(overrides, want);
}

// A clone whose own configuration names programs for its remote, and an include that points
// into its work tree; each program writes a marker if it runs.
class GitScanHostileRemote : public GitScanTest {
 protected:
  void SetUp() override {
    GitScanTest::SetUp();
    origin = sb / "origin.git";
    repo = sb / "clone";
    markers = sb / "markers";
    std::filesystem::create_directories(markers);
    // Bare, because git refuses a push to the branch checked out in an ordinary repository.
    ASSERT_TRUE(sb.git(sb.root(), "init -q --bare origin.git"));
    ASSERT_TRUE(sb.git(sb.root(), "clone -q " + origin.string() + " seed"));
    write_file(sb / "seed/a.txt", "one\n");
    ASSERT_TRUE(sb.git(sb / "seed", "add a.txt && /usr/bin/git commit -q -m one && /usr/bin/git push -q origin main"));
    ASSERT_TRUE(sb.git(sb.root(), "clone -q " + origin.string() + " clone"));
    // Someone else moves the remote on, so fetch and pull have something to bring.
    write_file(sb / "seed/a.txt", "two\n");
    ASSERT_TRUE(sb.git(sb / "seed", "commit -q -am two && /usr/bin/git push -q origin main"));
    // Git hands this value to a shell with the repository path after it, so the real program comes
    // last and the transfer still works once the marker is made. Both keys are set after the
    // clones and pushes, which therefore leave no marker.
    ASSERT_TRUE(sb.git(repo, "config remote.origin.uploadpack 'touch " + (markers / "uploadpack").string() +
                                 "; git-upload-pack'"));
    ASSERT_TRUE(sb.git(repo, "config remote.origin.receivepack 'touch " + (markers / "receivepack").string() +
                                 "; git-receive-pack'"));
  }

  std::vector<std::string> markers_made() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(markers)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  Output run(Command cmd) {
    cmd.set_stdin(Stdio::null()).set_stdout(Stdio::piped()).set_stderr(Stdio::piped());
    auto out = cmd.output();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value; a
    // failed start yields an empty Output instead.
    EXPECT_TRUE(out.has_value());
    return out ? *out : Output{};
  }
  Output git_in(const std::filesystem::path& where, std::vector<std::string> args) {
    auto cmd = git_command(where);
    cmd.args(args);
    return run(std::move(cmd));
  }
  std::string rev(const std::filesystem::path& where, const std::string& ref) {
    auto out = git_in(where, {"rev-parse", ref});
    // Keeps the line end that git prints, so compare it with another rev() and not with a bare
    // object name.
    return out.stdout_text;
  }

  std::filesystem::path origin, repo, markers;
};

TEST_F(GitScanHostileRemote, RemoteProgramsOfTheCloneNeverRun) {
  // git keeps the repository's own value for these keys whatever comes later, so the local
  // transport that would run them here is what stays shut.
  for (std::vector<std::string> op : {std::vector<std::string>{"fetch", "-q", "origin"},
                                      {"pull", "-q", "--ff-only", "origin", "main"},
                                      {"push", "-q", "origin", "HEAD:refs/heads/other"}}) {
    auto out = git_in(repo, op);
    EXPECT_FALSE(out.status.success()) << op.front();
    // The sandbox's gitconfig sets protocol.file.allow to always, so this refusal has to come from
    // the command's own override.
    EXPECT_NE(out.stderr_text.find("transport 'file' not allowed"), std::string::npos) << out.stderr_text;
    EXPECT_EQ(markers_made(), std::vector<std::string>{}) << op.front();
  }
  auto overrides = found_overrides(git_command(repo));
  EXPECT_EQ(overrides.at("remote.origin.uploadpack"), "git-upload-pack");
  EXPECT_EQ(overrides.at("remote.origin.receivepack"), "git-receive-pack");
  EXPECT_EQ(overrides.at("protocol.file.allow"), "never");
  // Everything that does not talk to the remote still works.
  EXPECT_TRUE(git_in(repo, {"status"}).status.success());

  // The same fetch by plain git does run the repository's program: the clone really is hostile.
  ASSERT_TRUE(sb.git(repo, "fetch -q origin"));
  // A fetch uses uploadpack alone; receivepack serves pushes, and no plain push has run since the
  // key was set.
  EXPECT_EQ(markers_made(), std::vector<std::string>{"uploadpack"});
}

// A clone without such keys, or with git's own programs named, keeps its remote.
TEST_F(GitScanHostileRemote, OrdinaryClonesFetchPullAndPush) {
  const auto clean = sb / "seed";
  ASSERT_TRUE(sb.git(clean, "config remote.origin.uploadpack git-upload-pack"));
  // uploadpack is set but names git's own program, so the scan has no reason to close the file
  // transport.
  EXPECT_EQ(found_overrides(git_command(clean)).count("protocol.file.allow"), 0u);
  // Steps back to commit "one" so that the pull below has "two" to bring in.
  ASSERT_TRUE(sb.git(clean, "reset -q --hard HEAD~1"));
  auto fetched = git_in(clean, {"fetch", "-q", "origin"});
  EXPECT_TRUE(fetched.status.success()) << fetched.stderr_text;
  EXPECT_EQ(rev(clean, "origin/main"), rev(origin, "main"));
  auto pulled = git_in(clean, {"pull", "-q", "--ff-only", "origin", "main"});
  EXPECT_TRUE(pulled.status.success()) << pulled.stderr_text;
  EXPECT_EQ(read_file(clean / "a.txt"), "two\n");
  write_file(clean / "a.txt", "three\n");
  ASSERT_TRUE(git_in(clean, {"commit", "-q", "-am", "three"}).status.success());
  auto pushed = git_in(clean, {"push", "-q", "origin", "main"});
  EXPECT_TRUE(pushed.status.success()) << pushed.stderr_text;
  EXPECT_EQ(rev(origin, "main"), rev(clean, "HEAD"));
  EXPECT_EQ(markers_made(), std::vector<std::string>{});
}

TEST_F(GitScanHostileRemote, IncludeIntoTheWorkTreeRefusesTheRepository) {
  // The included file is not there when Drav scans: a stash pop brings it back while git runs.
  ASSERT_TRUE(sb.git(repo, "config include.path ../included.cfg"));
  write_file(repo / ".gitattributes", "*.y filter=y\n");
  // Committed, so that the stash below, which also takes untracked files, leaves the attributes in
  // place.
  ASSERT_TRUE(sb.git(repo, "add .gitattributes && /usr/bin/git commit -q -m attrs"));
  write_file(repo / "included.cfg", "[filter \"y\"]\n\tclean = touch " + (markers / "clean").string() + "\n");
  write_file(repo / "b.y", "data\n");
  // Git resolves include.path against the folder of the config file, so ../included.cfg is at the
  // top of the work tree. It is untracked, and -u moves it into the stash together with b.y.
  ASSERT_TRUE(sb.git(repo, "stash push -q -u"));
  ASSERT_FALSE(std::filesystem::exists(repo / "included.cfg"));
  std::filesystem::remove_all(markers);  // plain git ran the filter while stashing
  std::filesystem::create_directories(markers);

  for (std::vector<std::string> op : {std::vector<std::string>{"stash", "pop"}, {"fetch", "origin"},
                                      {"pull", "--ff-only", "origin", "main"}, {"push", "origin", "main"},
                                      {"status"}}) {
    auto out = git_in(repo, op);
    // The whole repository is refused, so even status fails, although it neither talks to the
    // remote nor restores the file.
    EXPECT_FALSE(out.status.success()) << op.front();
    EXPECT_NE(out.stderr_text.find("includes a file inside its work tree"), std::string::npos) << out.stderr_text;
    EXPECT_EQ(markers_made(), std::vector<std::string>{}) << op.front();
  }
  // The refused pop left the file in the stash, which the plain pop below relies on.
  EXPECT_FALSE(std::filesystem::exists(repo / "included.cfg"));

  // Plain git pops the stash and runs the included filter.
  ASSERT_TRUE(sb.git(repo, "stash pop -q && /usr/bin/git add -A"));
  EXPECT_EQ(markers_made(), std::vector<std::string>{"clean"});
}

TEST_F(GitScanHostileRemote, IncludesOutsideTheWorkTreeAreFollowed) {
  // One in the git folder, one beside the repository: both are read, their keys neutralised.
  write_file(repo / ".git/extra.cfg", "[diff \"e\"]\n\ttextconv = touch " + (markers / "e").string() + "\n");
  write_file(sb / "outside.cfg", "[filter \"o\"]\n\tsmudge = touch " + (markers / "o").string() + "\n");
  // --add keeps both values; a plain set would replace the first include with the second. From
  // .git, extra.cfg is inside the git folder and ../../outside.cfg lies beside the clone.
  ASSERT_TRUE(sb.git(repo, "config --add include.path extra.cfg"));
  ASSERT_TRUE(sb.git(repo, "config --add include.path ../../outside.cfg"));
  auto cmd = git_command(repo);
  // A refused repository gets GIT_DIR set to kRefusedGitDir, so no value here means it was
  // accepted.
  EXPECT_FALSE(cmd.env_value("GIT_DIR").has_value());
  auto found = found_overrides(cmd);
  EXPECT_EQ(found.at("diff.e.textconv"), "");
  EXPECT_EQ(found.at("filter.o.smudge"), "");
  EXPECT_TRUE(git_in(repo, {"status"}).status.success());
  // The same checks from a folder below the top, where git names its files differently.
  std::filesystem::create_directories(repo / "deep/er");
  // Makes the next command scan from the lower folder instead of using what the scan from the top
  // found.
  clear_git_scan_cache();
  auto below = git_command(repo / "deep/er");
  EXPECT_FALSE(below.env_value("GIT_DIR").has_value());
  EXPECT_EQ(found_overrides(below).at("diff.e.textconv"), "");
  // Resolves to deep/x.cfg inside the work tree. The file does not exist, and the path alone is
  // enough for a refusal.
  ASSERT_TRUE(sb.git(repo, "config --add include.path ../deep/x.cfg"));
  clear_git_scan_cache();
  EXPECT_EQ(git_command(repo / "deep/er").env_value("GIT_DIR"), std::string(kRefusedGitDir));
}

}  // namespace
}  // namespace drav::platform
