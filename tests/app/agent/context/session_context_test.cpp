/*
 * Exercises the session context code with real git repositories, temporary folders and replaced
 * hooks, mostly comparing the exact text that comes back. The cache tests use a clock moved by
 * hand and a start hook that stores worker bodies, so a test decides when a refresh runs and how
 * much time has passed. Hooks and cache outlive a single test, so the cache fixture clears the one
 * and restores the other. The remaining tests mostly call the builders and parsers directly: git
 * text, instruction files, check command detection, the written record, UTC offsets and rules
 * files.
 */
#include "agent/context/session_context.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "drav/platform/limited_run.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/x_session.h"

namespace drav::agent {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;


// ASSERT_EQ needs a function that returns void and on failure leaves only this helper: the failure
// is recorded and the calling test goes on.
void sh(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

// A repository of its own, with a committer that needs no global configuration.
struct Repo {
  test::TempDir dir;
  explicit Repo(const std::string& branch = "main") {
    // Naming the first branch keeps the expected texts independent of the machine's
    // init.defaultBranch setting.
    git("init -q -b " + branch);
    git("config user.email t@example.com");
    git("config user.name T");
    // A global configuration that signs commits would otherwise ask for a key here.
    git("config commit.gpgsign false");
  }
  // The folder is quoted, but args reach the shell as written, so callers quote their own paths.
  // Output is thrown away; a failure shows just the command line.
  void git(const std::string& args) const { sh("git -C '" + dir.path().string() + "' " + args + " >/dev/null 2>&1"); }
  // The message doubles as the file's content, so a new message gives git a change to commit. It
  // stands between single quotes and must not contain one.
  void commit(const std::string& file, const std::string& msg) const {
    drav::test::write_file(dir / file, msg);
    git("add " + file);
    git("commit -q -m '" + msg + "'");
  }
  const fs::path& path() const { return dir.path(); }
};

// Unless a test installs other hooks, no worker runs until the test calls a body from started_,
// and time stands still until now_ is moved.
class SessionContextCache : public test::TempHomeTest {
 protected:
  void SetUp() override {
    clear_session_context_cache();
    SessionContextHooks hooks;
    hooks.now = [this] { return now_; };
    // Storing the body instead of running it leaves the folder refreshing for as long as the test
    // wants.
    hooks.start = [this](std::function<void()> body) { started_.push_back(std::move(body)); };
    hooks.neighbours = [](const fs::path&) {};
    old_ = set_session_context_hooks(std::move(hooks));
  }
  void TearDown() override {
    // The now and start hooks hold a pointer to this fixture, so they must be gone before it is
    // destroyed.
    set_session_context_hooks(std::move(old_));
    clear_session_context_cache();
  }
  ContextClock::time_point now_ = ContextClock::now();
  std::vector<std::function<void()>> started_;
  SessionContextHooks old_;
};

TEST_F(SessionContextCache, ANewFolderAnswersEmptyAtOnceAndRefreshesEveryFiveSeconds) {
  Repo repo;
  repo.commit("a.txt", "first");
  // The first read does not wait for git: it returns empty texts and itself asks for the refresh,
  // which is the one stored body.
  EXPECT_EQ(cached_session_context(repo.path()), SessionContextTexts{});
  ASSERT_EQ(started_.size(), 1u);
  for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(spawn_session_context_worker(repo.path()));
  // Goes past the five seconds on purpose, so that the pending refresh alone is what blocks a
  // second worker.
  now_ += seconds(6);
  EXPECT_FALSE(spawn_session_context_worker(repo.path()));  // still refreshing
  started_[0]();
  EXPECT_TRUE(cached_session_context(repo.path()).git.starts_with("Current branch: main\n"));
  // The interval counts from the end of the refresh, at 6 s on this clock: 10 s is too early and
  // 11 s is due. Counted from the start at 0 s, 10 s would already be due.
  now_ += seconds(4);
  EXPECT_FALSE(spawn_session_context_worker(repo.path()));
  now_ += seconds(1);
  EXPECT_TRUE(spawn_session_context_worker(repo.path()));
  EXPECT_EQ(started_.size(), 2u);
}

// A git that hangs (a dead mount) is killed after 10 s; the entry is not left refreshing and
// the folder is refreshed again 5 s later. A two-second limit stands in for the ten.
TEST_F(SessionContextCache, AHungGitLeavesRefreshingClearedAndTheFolderRefreshesLater) {
  EXPECT_EQ(platform::kFactChildLimit, seconds(10));
  // Setting empty hooks hands back the fixture's own, which return with just the limit changed.
  // old_ is not touched, so TearDown still restores the hooks from before SetUp.
  SessionContextHooks hooks = set_session_context_hooks({});
  hooks.git_limit = seconds(2);
  set_session_context_hooks(std::move(hooks));
  Repo repo;
  repo.commit("a.txt", "first");
  test::TempDir bin;
  // Stands in front of the real git: a call whose arguments contain abbrev-ref hangs, and others
  // pass through to /usr/bin/git. With exec the sleep takes over the shell's process, so killing
  // that child ends the sleep itself.
  drav::test::write_file(bin / "git", "#!/bin/sh\ncase \"$*\" in *abbrev-ref*) exec sleep 60;; esac\nexec /usr/bin/git \"$@\"\n");
  fs::permissions(bin / "git", fs::perms::owner_all);
  // The old search path stays behind the fake folder, because the script still has to find sleep.
  temp_home_.set_env("PATH", bin.path().string() + ":" + std::getenv("PATH"));
  ASSERT_TRUE(spawn_session_context_worker(repo.path()));
  const auto t0 = std::chrono::steady_clock::now();
  started_[0]();
  const auto took = std::chrono::steady_clock::now() - t0;
  // The lower bound shows that the limit was waited out, the upper one that the 60 s sleep was cut
  // short.
  EXPECT_GE(took, seconds(2));
  EXPECT_LT(took, seconds(17));
  auto entry = session_context_entry(repo.path());
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->refreshing);
  EXPECT_EQ(entry->git, "");  // a timed-out answer is no answer: no branch, no git text
  // A refresh that timed out counts for the interval like one that succeeded.
  now_ += seconds(5);
  EXPECT_TRUE(spawn_session_context_worker(repo.path()));
}

// A worker of the default start is counted until its thread ends, so a test home can wait for
// its git commands before it puts the environment back.
TEST_F(SessionContextCache, WaitingForWorkersLastsUntilTheDefaultStartsThreadHasEnded) {
  Repo repo;
  repo.commit("a.txt", "first");
  // The worker reads the clock last, as it stores its answer: held there until let go.
  struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    bool open = false;
    void let_go() {
      std::lock_guard g(lock);
      open = true;
      cv.notify_all();
    }
    ~Gate() { let_go(); }
  } gate;
  const auto test_thread = std::this_thread::get_id();
  // The start hook is left unset, so the default start runs the worker on a real thread.
  SessionContextHooks hooks;
  // A clock read on the test's own thread must pass straight through; if it waited at the gate,
  // let_go would never be reached.
  hooks.now = [this, &gate, test_thread] {
    if (std::this_thread::get_id() != test_thread) {
      std::unique_lock g(gate.lock);
      gate.cv.wait(g, [&] { return gate.open; });
    }
    return now_;
  };
  hooks.neighbours = [](const fs::path&) {};
  set_session_context_hooks(std::move(hooks));

  ASSERT_TRUE(spawn_session_context_worker(repo.path()));
  // Here the wait is expected to run out: the worker is held at the gate and still counted after
  // 200 ms.
  EXPECT_FALSE(testing::wait_session_context_workers(std::chrono::milliseconds(200)));
  gate.let_go();
  ASSERT_TRUE(testing::wait_session_context_workers(seconds(30)));
  auto entry = session_context_entry(repo.path());
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->refreshing);
  EXPECT_TRUE(entry->git.starts_with("Current branch: main\n")) << entry->git;
}

TEST(GitContext, TextsOfRealRepositories) {
  {
    test::TempDir plain;
    EXPECT_EQ(git_context_text(plain.path()), "");
  }
  {
    // Without commits git cannot name the branch: no git text at all.
    Repo empty;
    EXPECT_EQ(git_context_text(empty.path()), "");
  }
  {
    // The only branch is develop, so it is reported as the main branch as well.
    Repo dev("develop");
    dev.commit("a.txt", "one");
    dev.commit("b.txt", "two");
    const std::string text = git_context_text(dev.path());
    EXPECT_TRUE(text.starts_with("Current branch: develop\nMain branch (use this for PRs): develop\nStatus: clean\n"
                                 "Recent commits:\n  "))
        << text;
    // Newest commit first: the line ending in "two" is followed by another indented line, the one
    // for the first commit.
    EXPECT_NE(text.find(" two\n  "), std::string::npos) << text;
    // A detached head has no branch name, and git's own answer HEAD appears in its place.
    dev.git("checkout -q --detach HEAD");
    EXPECT_TRUE(git_context_text(dev.path()).starts_with("Current branch: HEAD\n"));
  }
}

// Up to twelve changed files are listed and the rest are summed up in one line: 13 changes give 12
// lines and "and 1 more", while 12 changes give no such line.
TEST(GitContext, StatusLinesKeepTheirLeadingBlankAndStopAtTwelve) {
  struct Case {
    int changed;
    bool more;
  } cases[] = {{12, false}, {13, true}};
  for (const auto& c : cases) {
    Repo repo;
    repo.commit("a.txt", "base");
    // Git reports this file with a leading blank. Behind the indent of two blanks that makes three
    // before the M, so trimming git's output would break the match below.
    drav::test::write_file(repo.dir / "a.txt", "changed, not staged");  // " M a.txt"
    // Counts from 1 because a.txt is already one of the changed files.
    for (int i = 1; i < c.changed; ++i) drav::test::write_file(repo.dir / ("new" + std::to_string(i) + ".txt"), "x");
    const std::string text = git_context_text(repo.path());
    EXPECT_NE(text.find("Status (" + std::to_string(c.changed) + " changed):\n   M a.txt\n"), std::string::npos) << text;
    // Commit lines are indented like status lines, so in_status tracks the section: it begins at
    // the Status header and ends at the next line without an indent. The line that starts with an
    // ellipsis is the summary and is not counted.
    int lines = 0;
    bool in_status = false;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("Status (")) in_status = true;
      else if (!line.starts_with("  ")) in_status = false;
      else if (in_status && !line.starts_with("  \xE2\x80\xA6")) ++lines;
    }
    EXPECT_EQ(lines, 12) << text;
    // The literal is split because a hex escape swallows every hex digit after it, and the "a" of
    // "and" is one.
    EXPECT_EQ(text.find("  \xE2\x80\xA6" "and 1 more\n") != std::string::npos, c.more) << text;
  }
}

TEST(GitContext, AWorktreeIsARepositoryToo) {
  Repo repo;
  repo.commit("a.txt", "base");
  test::TempDir other;
  const fs::path wt = other / "wt";
  repo.git("worktree add -q -b side '" + wt.string() + "'");
  // In a worktree .git is a file that points to the main repository, so a test for a .git folder
  // would miss it.
  ASSERT_TRUE(fs::is_regular_file(wt / ".git"));
  EXPECT_TRUE(git_context_text(wt).starts_with("Current branch: side\nMain branch (use this for PRs): main\n"));
  // Git prints its top level with symbolic links resolved, hence the canonical path on the
  // expected side.
  EXPECT_EQ(folder_git_toplevel(wt), fs::canonical(wt));
}

class InstructionFiles : public test::TempHomeTest {};

TEST_F(InstructionFiles, RootFirstEachUnderItsPathWithTheUserWideFileAhead) {
  Repo repo;
  const fs::path sub = repo.dir / "pkg";
  const fs::path config = home() / "cfg";
  drav::test::write_file(config / "DRAV.md", "user rules\n");
  drav::test::write_file(repo.dir / "AGENTS.md", "root agents\n");
  drav::test::write_file(sub / "AGENTS.md", "  sub agents  \n");
  drav::test::write_file(sub / "DRAV.md", "sub drav");
  drav::test::write_file(sub / "CLAUDE.md", "   \n");  // blank: dropped
  // Each block is a heading with the full path and then the trimmed body. An empty line parts the
  // blocks and nothing follows the last one. Within one folder AGENTS.md comes before DRAV.md.
  const std::string text = instruction_files_text(sub, repo.path(), config);
  EXPECT_EQ(text, "## " + (config / "DRAV.md").string() + "\nuser rules\n\n## " + (repo.dir / "AGENTS.md").string() +
                      "\nroot agents\n\n## " + (sub / "AGENTS.md").string() + "\nsub agents\n\n## " +
                      (sub / "DRAV.md").string() + "\nsub drav");
}

TEST_F(InstructionFiles, OverTheBudgetTheFolderComesFirstAndTheCutFileIsMarked) {
  Repo repo;
  const fs::path sub = repo.dir / "pkg";
  const fs::path config = home() / "cfg";
  // One letter per file shows whose bytes survive: the run of d must be there in full, and no run
  // of r may be left.
  drav::test::write_file(config / "DRAV.md", std::string(3000, 'u'));
  drav::test::write_file(repo.dir / "AGENTS.md", std::string(5000, 'r'));
  drav::test::write_file(sub / "AGENTS.md", std::string(4000, 'a'));
  drav::test::write_file(sub / "DRAV.md", std::string(8000, 'd'));  // 20,000 bytes in all
  const std::string text = instruction_files_text(sub, repo.path(), config);
  // The mark is added on top of the budget, so the limit allows for its bytes as well.
  EXPECT_LE(text.size(), kInstructionBudget + std::string("\n\xE2\x80\xA6[truncated]").size());
  // Retained: the user-wide file, then the folder's DRAV.md whole, then its AGENTS.md cut.
  const auto user = text.find("## " + (config / "DRAV.md").string());
  const auto agents = text.find("## " + (sub / "AGENTS.md").string());
  const auto drav = text.find("## " + (sub / "DRAV.md").string());
  EXPECT_EQ(user, 0u);
  ASSERT_NE(agents, std::string::npos);
  ASSERT_NE(drav, std::string::npos);
  EXPECT_LT(agents, drav);  // list order: AGENTS.md before DRAV.md
  EXPECT_EQ(text.find("rrrr"), std::string::npos);
  EXPECT_NE(text.find(std::string(8000, 'd')), std::string::npos);
  // Reaches up to the next heading, so the block includes the empty line that parts it from
  // DRAV.md.
  const std::string agents_block = text.substr(agents, drav - agents);
  EXPECT_TRUE(agents_block.ends_with("\n\xE2\x80\xA6[truncated]\n\n")) << agents_block.substr(agents_block.size() - 30);
}

// Outside a repository the walk reaches "/": another user's file, or one in a folder anyone
// may write, is not taken.
TEST_F(InstructionFiles, PlantedFilesAreSkipped) {
  test::TempDir base;
  const fs::path open = base / "open";
  const fs::path work = open / "work";
  drav::test::write_file(open / "AGENTS.md", "planted in a world-writable folder");
  // The folder's mode is the only thing against this file, which belongs to the user running the
  // test.
  fs::permissions(open, fs::perms::all);
  drav::test::write_file(base / "AGENTS.md", "planted by someone else");
  // Giving a file to another user takes root rights, so the test has to run as root.
  ASSERT_EQ(::chown((base / "AGENTS.md").c_str(), 65534, 65534), 0);
  // The mode that counts is that of the folder holding the file: work is not open to everyone, so
  // this file is taken although its parent folder is.
  drav::test::write_file(work / "AGENTS.md", "mine");
  // The first nullopt means no repository root, so the walk climbs past open and base; the second
  // means there is no user-wide file.
  const std::string text = instruction_files_text(work, std::nullopt, std::nullopt);
  EXPECT_EQ(text, "## " + (work / "AGENTS.md").string() + "\nmine");
}

// In the fenced row the "$ " prompt is dropped, and the test command wins over the lint span
// although that comes earlier. In the next row a script path and a capitalised Make are passed
// over for "make check", and the CRLF line end does no harm.
TEST(CheckCommand, TheFirstFittingSourceWins) {
  struct Case {
    const char* name;
    // Names and contents written to the folder before detection. Lock files matter by their
    // presence: an empty bun.lock gives "bun run test", pnpm-lock.yaml gives "pnpm test", and
    // uv.lock puts "uv run" before pytest.
    std::vector<std::pair<std::string, std::string>> files;
    std::string want;
  } cases[] = {
      {"fenced test line over an inline lint span",
       {{"AGENTS.md", "Run `npm run lint` first.\n\n```sh\n$ npm test -- --watch=false\n```\n"}},
       "npm test -- --watch=false"},
      {"script path and capitalised tool are not taken",
       {{"AGENTS.md", "`./scripts/test.sh` or `Make test` or `make check`\r\n"}},
       "make check"},
      {"placeholder test script, check script",
       {{"package.json", R"({"scripts":{"test":"echo \"Error: no test specified\" && exit 1","check":"tsc"}})"}},
       "npm run check"},
      {"bun.lock", {{"package.json", R"({"scripts":{"test":"vitest"}})"}, {"bun.lock", ""}}, "bun run test"},
      {"pnpm", {{"package.json", R"({"scripts":{"test":"vitest"}})"}, {"pnpm-lock.yaml", ""}}, "pnpm test"},
      {"test := is no target", {{"Makefile", "test := 1\ncheck: all\n\tcc\n"}}, "make check"},
      {"test target with prerequisites", {{"Makefile", "all:\ntest: all\n"}}, "make test"},
      {"cargo", {{"Cargo.toml", "[package]\n"}}, "cargo test"},
      {"pyproject with uv", {{"pyproject.toml", "[tool.pytest.ini_options]\n"}, {"uv.lock", ""}}, "uv run pytest"},
      {"pyproject plain", {{"pyproject.toml", "deps = ['pytest']\n"}}, "python -m pytest"},
      {"AGENTS.md that is not UTF-8 is unreadable",
       {{"AGENTS.md", "`npm test \xFF`\n"}, {"Cargo.toml", ""}},
       "cargo test"},
      {"nothing", {{"README.md", "hello"}}, ""},
  };
  for (const auto& c : cases) {
    // A new folder for each row keeps one row's files from answering for the next.
    test::TempDir dir;
    for (const auto& [name, text] : c.files) drav::test::write_file(dir / name, text);
    EXPECT_EQ(detect_check_command(dir.path(), std::nullopt), c.want) << c.name;
  }
}

TEST(CheckCommand, ParentsUpToTheRepositoryRootAndExcludedFolders) {
  Repo repo;
  drav::test::write_file(repo.dir / "Cargo.toml", "");
  const fs::path sub = repo.dir / "a" / "b";
  fs::create_directories(sub);
  EXPECT_EQ(detect_check_command(sub, repo.path()), "cargo test");
  EXPECT_EQ(detect_check_command(sub, std::nullopt), "");  // outside a repository: the folder only
  // Excluding a also covers b beneath it, though the Cargo.toml that would answer lies above both.
  // What counts is the folder asked about, so the root still gets its command.
  exclude_from_check_detection(repo.dir / "a");
  EXPECT_EQ(detect_check_command(sub, repo.path()), "");
  EXPECT_EQ(detect_check_command(repo.path(), repo.path()), "cargo test");
}

TEST(SessionContextRecord, AnExcludedFolderHasNoCheckKey) {
  test::TempHome home;
  test::TempDir dir;
  drav::test::write_file(dir / "Cargo.toml", "");
  exclude_from_check_detection(dir.path());
  SessionContextHooks hooks;
  // Runs the body inside the call, so the entry is filled before build_session_context reads it.
  hooks.start = [](std::function<void()> body) { body(); };
  hooks.neighbours = [](const fs::path&) {};
  auto old = set_session_context_hooks(hooks);
  clear_session_context_cache();
  (void)cached_session_context(dir.path());
  auto ctx = build_session_context(dir.path(), false);
  // Put back before the assertions, so that a failure does not leave these hooks to later tests.
  set_session_context_hooks(old);
  ASSERT_TRUE(ctx);
  // Drops or fixes the values that depend on the machine and the day, so the whole output can be
  // compared as one string.
  ctx->env.reset();
  ctx->date = "2026-01-02";
  ctx->shell = "/bin/zsh";
  std::string out;
  relay::SessionContext::write(*ctx, out);
  // The check key is left out altogether, whereas git and instructions are written even when
  // empty.
  EXPECT_EQ(out, R"({"date":"2026-01-02","shell":"/bin/zsh","git":"","instructions":""})");
  EXPECT_FALSE(build_session_context(dir.path(), true));
}

TEST(SessionContextRecord, RepoFactsComeFromTheGitText) {
  struct Case {
    std::string git;
    std::optional<app::RepoSummary> want;
  } cases[] = {
      {"", std::nullopt},
      {"Status: clean\n", std::nullopt},
      {"Current branch:  topic \nStatus (3 changed):\n", app::RepoSummary{"topic", 3}},
      {"Current branch: main\nStatus: clean\n", app::RepoSummary{"main", 0}},
      {"Current branch: main\nStatus (x changed):\n", app::RepoSummary{"main", 0}},
  };
  // Without a branch line there are no facts, even if a status is present. The branch name is
  // trimmed, and a count that is no number, as in "x changed", becomes 0.
  for (const auto& c : cases) EXPECT_EQ(repo_facts_from_git_text(c.git), c.want) << c.git;
}

TEST(UtcOffset, ParsesTheOffsetProgramsAnswer) {
  // Offsets are in seconds: "+0530" is 5 * 3600 + 30 * 60 = 19800. Behind the sign come two fields
  // of two characters, each read as a signed number, so "+-130" is hour -1 and minute 30, which
  // makes -1800.
  struct Case {
    const char* text;
    std::optional<std::int64_t> want;
  } cases[] = {{"+0530", 19'800}, {"-0800", -28'800}, {"0530", std::nullopt}, {"+053", std::nullopt},
               {"+0000", 0},      {"+-130", -3'600 + 1'800},                  {"+05x0", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_utc_offset(c.text), c.want) << c.text;
  EXPECT_EQ(parse_utc_offset("0530").value_or(0), 0);
}

TEST(UtcOffset, TheDateProgramUnderKolkataTime) {
  test::TempHome home;
  // Kolkata has no daylight saving time, so the answer is the same all year.
  home.set_env("TZ", "Asia/Kolkata");
  EXPECT_EQ(local_utc_offset(), 19'800);
}

TEST(UtcOffset, CivilDates) {
  EXPECT_EQ(civil_date_text(0), "1970-01-01");
  // Exactly 11016 days of 86400 s. 2000 is a leap year because 400 divides it.
  EXPECT_EQ(civil_date_text(951'782'400), "2000-02-29");
  EXPECT_EQ(civil_date_text(1'767'225'599), "2025-12-31");
  // Days must be rounded down: -1 s belongs to day -1, while plain integer division would give day
  // 0, 1970-01-01.
  EXPECT_EQ(civil_date_text(-1), "1969-12-31");
}

TEST(SessionContextRecord, RulesFilesTwoLevelsDown) {
  test::TempDir dir;
  drav::test::write_file(dir / "a.rules.md", "");
  drav::test::write_file(dir / "one" / "b.rules.md", "");
  drav::test::write_file(dir / "one" / "two" / "c.rules.md", "");
  drav::test::write_file(dir / "one" / "two" / "three" / "d.rules.md", "");
  drav::test::write_file(dir / "e.Rules.md", "");
  std::vector<fs::path> list;
  // Starting at depth 0, the files in dir, one and two are found, and three is a level too deep.
  // The suffix is matched by case, so e.Rules.md is left out.
  collect_rules_files(dir.path(), 0, list);
  // Directory iteration has no fixed order.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<fs::path>{dir / "a.rules.md", dir / "one" / "b.rules.md", dir / "one" / "two" / "c.rules.md"}));
}

}  // namespace
}  // namespace drav::agent
