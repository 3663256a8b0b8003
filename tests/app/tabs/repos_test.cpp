// The tracked repositories, their git look-ups and the managed worktrees, against real git in
// temporary folders; and the frame loop's side of the refresh.
#include "repos/repos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/tabs/tab_config_folder.h"
#include "drav/core/file_read.h"
#include "repos/refresh.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"

namespace drav::repos {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so a'b becomes 'a'\''b'.
std::string sh_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell line for the fixture and returns its standard output.
std::string run(const std::string& line) {
  std::string out;
  FILE* f = popen(line.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // The output is read to its end before pclose waits for the child. A non-zero exit status fails
  // the test and prints the line, but the text read so far is still returned.
  EXPECT_EQ(pclose(f), 0) << line;
  return out;
}

class ReposTest : public test::TempHomeTest {
 protected:
  // A repository with one commit on main and the other branches given.
  fs::path make_repo(const std::string& name, const std::vector<std::string>& branches = {}) {
    const fs::path dir = home() / name;
    fs::create_directories(dir / "sub" / "deeper");
    // The identity is given on the command line, so the commit does not depend on a git
    // configuration in the temporary home. Naming the branch main keeps the result independent of
    // git's default, and an empty commit needs no files.
    std::string cmd = "cd " + sh_quote(dir.string()) +
                      " && git init -q -b main && git -c user.email=a@b -c user.name=t commit -q --allow-empty -m i";
    // Branches come after the commit because git branch needs a commit to point at.
    for (const std::string& b : branches) cmd += " && git branch " + sh_quote(b);
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir;
  }
  // Plants raw text without going through add_repo, so tests can supply content that add_repo
  // would not write. The folder is made first because ofstream does not create folders.
  static void write_repos_file(const std::string& text) {
    fs::create_directories(settings::config_dir());
    std::ofstream(repos_file()) << text;
  }
  static std::string repos_file_text() { return core::read_whole_file(repos_file()).value_or("<none>"); }
};

using Repos = ReposTest;
using Worktree = ReposTest;
using ReposRefreshTest = ReposTest;

TEST_F(Repos, BrokenOrForeignFilesLoadAsAnEmptyList) {
  EXPECT_TRUE(load_repos().empty());  // no file
  // One wrong element spoils the whole list: the fourth text holds a valid string beside a number
  // and still loads as empty.
  for (const char* text : {"{}", "[1, 2, 3]", "not json", "[\"/tmp\", 4]", "\"/tmp\""}) {
    write_repos_file(text);
    EXPECT_TRUE(load_repos().empty()) << text;
  }
}

TEST_F(Repos, LoadingKeepsTheFileOrderAndDropsFoldersThatVanished) {
  const fs::path a = home() / "a", b = home() / "b", gone = home() / "gone";
  fs::create_directories(a);
  fs::create_directories(b);
  // The order b, gone, a is not alphabetical, so the result shows that loading neither sorts nor
  // stops at the missing folder.
  write_repos_file("[\"" + b.string() + "\", \"" + gone.string() + "\", \"" + a.string() + "\"]");
  EXPECT_EQ(load_repos(), (std::vector<fs::path>{b, a}));
}

TEST_F(Repos, AddingStoresTheTopLevelMostRecentFirstOnce) {
  const fs::path one = make_repo("one"), two = make_repo("two");
  // The folder lies two levels below the top, and the list must hold the repository's top level in
  // its place.
  add_repo(one / "sub" / "deeper");
  add_repo(two);
  EXPECT_EQ(load_repos(), (std::vector<fs::path>{two, one}));
  // Again, through a folder spelled with a trailing separator: moved to the front, still once.
  add_repo(one.string() + "/");
  EXPECT_EQ(load_repos(), (std::vector<fs::path>{one, two}));
  // A JSON array of strings, two-space indentation, most recent first.
  EXPECT_EQ(repos_file_text(), "[\n  \"" + one.string() + "\",\n  \"" + two.string() + "\"\n]");
  // A deleted entry leaves the file with the next add; a folder outside any repository is
  // stored as it is.
  fs::remove_all(two);
  const fs::path plain = home() / "plain";
  fs::create_directories(plain);
  add_repo(plain);
  EXPECT_EQ(load_repos(), (std::vector<fs::path>{plain, one}));
  // The search includes the JSON quotes, so it matches a whole entry and not a longer path that
  // starts the same way.
  EXPECT_EQ(repos_file_text().find("\"" + two.string() + "\""), std::string::npos) << repos_file_text();
}

// The worktree and refresh workers may add at once: every add survives.
TEST_F(Repos, AddsFromManyThreadsAtOnceAllLand) {
  std::vector<fs::path> folders;
  for (int i = 0; i < 8; ++i) {
    folders.push_back(home() / ("f" + std::to_string(i)));
    fs::create_directories(folders.back());
  }
  std::vector<std::thread> threads;
  // Each thread holds its own copy of the path. All of them change the same file, so an add that
  // read the list before another's write landed would lose that entry.
  for (const fs::path& f : folders) threads.emplace_back([f] { add_repo(f); });
  for (std::thread& t : threads) t.join();
  std::vector<fs::path> loaded = load_repos();
  // Threads finish in any order, so the loaded list is sorted first. The names f0 to f7 are
  // already in sorted order in folders.
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, folders);
}

TEST_F(Repos, TopLevelAndBranchesFromGit) {
  const fs::path repo = make_repo("proj", {"dev", "feature/x"});
  EXPECT_EQ(repo_toplevel(repo / "sub" / "deeper"), repo);
  // git lists local branches by name.
  EXPECT_EQ(list_branches(repo / "sub"), (std::vector<std::string>{"dev", "feature/x", "main"}));
  const fs::path plain = home() / "plain";
  fs::create_directories(plain);
  EXPECT_EQ(repo_toplevel(plain), std::nullopt);
  EXPECT_TRUE(list_branches(plain).empty());
  temp_home_.set_env("PATH", "");
  EXPECT_EQ(repo_toplevel(repo), std::nullopt);
  EXPECT_TRUE(list_branches(repo).empty());
}

TEST_F(Repos, DisplayPathShortensOnlyAWholeHomeComponent) {
  struct Case {
    std::optional<std::string> home, profile;
    std::string folder, want;
  };
  // The third case has the home path as leading text but not as a whole folder name: /home/u12
  // must not become ~2. A trailing separator on the home path makes no difference, and USERPROFILE
  // serves when HOME is unset.
  const std::vector<Case> cases = {
      {"/home/u1", std::nullopt, "/home/u1/src", "~/src"},
      {"/home/u1", std::nullopt, "/home/u1", "~"},
      {"/home/u1", std::nullopt, "/home/u12/x", "/home/u12/x"},
      {"/home/u1/", std::nullopt, "/home/u1/src", "~/src"},
      {std::nullopt, "/home/p", "/home/p/w", "~/w"},
      {std::nullopt, std::nullopt, "/home/u1/src", "/home/u1/src"},
  };
  for (const Case& c : cases) {
    // Both variables are set or unset for each case, so no value is left over from the case
    // before.
    if (c.home) temp_home_.set_env("HOME", *c.home);
    else temp_home_.unset_env("HOME");
    if (c.profile) temp_home_.set_env("USERPROFILE", *c.profile);
    else temp_home_.unset_env("USERPROFILE");
    EXPECT_EQ(repo_display_path(c.folder), c.want) << c.folder;
  }
}

TEST_F(Repos, ManagedWorktreesAreTheFolderInsideTheConfigurationFolder) {
  const fs::path root = settings::config_dir() / "worktrees";
  EXPECT_TRUE(is_managed_worktree(root / "proj" / "mesa-dune"));
  EXPECT_TRUE(is_managed_worktree(root));
  EXPECT_FALSE(is_managed_worktree(settings::config_dir()));
  // This name begins with the same text as the managed folder, so the comparison has to go by
  // whole path components.
  EXPECT_FALSE(is_managed_worktree(settings::config_dir() / "worktrees-old" / "x"));
  EXPECT_FALSE(is_managed_worktree(home() / "proj"));
}

// The generator's draws worked out by hand from the seed: x ^= x << 13, x ^= x >> 7,
// x ^= x << 17, each word at x mod 80.
TEST_F(Worktree, BranchNamesFollowTheSeededDraws) {
  // The first draw from seed 1 goes through 8193 and 8257 to 1082269761. That mod 80 is 1, and
  // word 1, counted from 0 in the list of the next test, is ridge.
  EXPECT_EQ(new_worktree_branch_name({}, 1), "ridge-crimson");
  EXPECT_EQ(new_worktree_branch_name({"ridge-crimson"}, 1), "amber-arroyo");
  // There are three candidates for each length, from two words up to five, which makes twelve.
  // With the three two-word names taken, the fourth candidate is the first with three words.
  EXPECT_EQ(new_worktree_branch_name({"ridge-crimson", "amber-arroyo", "agate-sandstone"}, 1), "ridge-oasis-luna");
  EXPECT_EQ(new_worktree_branch_name({}, kBranchSeedBeforeEpoch), "barrel-flint");
  // All twelve candidates taken: the next draw's number, unchecked.
  const std::set<std::string> all = {"ridge-crimson",
                                     "amber-arroyo",
                                     "agate-sandstone",
                                     "ridge-oasis-luna",
                                     "sol-dune-cobalt",
                                     "falcon-mica-umber",
                                     "mirage-arroyo-crimson-dusk",
                                     "monsoon-dawn-wash-ochre",
                                     "wash-bluff-quartz-palm",
                                     "lizard-bobcat-cholla-dune-pyrite",
                                     "verde-juniper-rojo-ochre-pyrite",
                                     "prickly-amber-puma-mesa-rust"};
  EXPECT_EQ(new_worktree_branch_name(all, 1), "worktree-93442");
}

TEST_F(Worktree, AClockSeededNameIsTwoDifferentWordsOfTheList) {
  // Without a seed the name differs between runs, so only its shape can be checked. No names are
  // taken, so the first candidate with its two words and single dash must come back.
  const std::string name = new_worktree_branch_name({});
  const auto dash = name.find('-');
  ASSERT_NE(dash, std::string::npos) << name;
  ASSERT_EQ(name.find('-', dash + 1), std::string::npos) << name;
  EXPECT_NE(name.substr(0, dash), name.substr(dash + 1)) << name;
  const std::string words =
      " canyon ridge mesa butte dune arroyo basin plateau gulch wash bluff summit valley oasis spring delta saguaro "
      "cactus yucca agave ocotillo mesquite juniper sage creosote palm joshua prickly cholla barrel coyote roadrunner "
      "javelina scorpion tortoise gila hawk raven falcon lizard rattler vulture bobcat puma quartz copper turquoise "
      "obsidian granite sandstone gypsum mica jasper agate flint pyrite amber sunset mirage monsoon haboob ember dusk "
      "dawn crimson ochre sienna umber rust golden scarlet cobalt indigo azure verde rojo sol luna ";
  // The list starts and ends with a space, and the word is searched with a space on both sides. A
  // mere part such as "mes" would not be found, although mesa and mesquite are there.
  EXPECT_NE(words.find(" " + name.substr(0, dash) + " "), std::string::npos) << name;
  EXPECT_NE(words.find(" " + name.substr(dash + 1) + " "), std::string::npos) << name;
}

TEST_F(Worktree, TheWorkerMakesAManagedWorktreeAndTracksTheRepository) {
  const fs::path repo = make_repo("proj", {"dev"});
  auto [tx, rx] = core::bounded_channel<WorktreeAnswer>(1);
  // The thread is detached and never joined, so recv is what the test waits on. The list is read
  // soon after the answer arrives, so the worker has to track the repository before it sends.
  std::thread(create_worktree_worker, repo, std::move(tx)).detach();
  auto answer = rx.recv();
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->result) << answer->result.error().message;
  const fs::path want = settings::config_dir() / "worktrees" / "proj" / answer->branch;
  EXPECT_EQ(*answer->result, want);
  // The porcelain format puts each worktree's path on a line of its own. Including the line break
  // keeps a longer path with the same beginning from matching.
  EXPECT_NE(run("git -C " + sh_quote(repo.string()) + " worktree list --porcelain").find("worktree " + want.string() + "\n"),
            std::string::npos);
  // Asks git inside the new folder which branch is checked out, so the reported name is compared
  // with the real state and not just with the path.
  EXPECT_EQ(run("git -C " + sh_quote(want.string()) + " rev-parse --abbrev-ref HEAD"), answer->branch + "\n");
  EXPECT_EQ(load_repos(), (std::vector<fs::path>{repo}));
}

TEST_F(Worktree, GitsRefusalComesBackAndLeavesTheListAlone) {
  const fs::path repo = make_repo("proj", {"dev"});
  const fs::path other = make_repo("other");
  add_repo(other);
  // The file's text is kept to be compared whole at the end, which catches a reordered list as
  // well as an added entry.
  const std::string before = repos_file_text();
  // An existing branch: git's own standard error, trimmed.
  auto made = create_worktree(repo, "dev");
  ASSERT_FALSE(made);
  // Both lines are git's own wording, passed on with the end trimmed, so the comparison depends on
  // what the installed git prints.
  EXPECT_EQ(made.error().message, "Preparing worktree (new branch 'dev')\nfatal: a branch named 'dev' already exists");
  // A repository without a commit: the worker reports git's message and tracks nothing.
  const fs::path empty = home() / "empty";
  fs::create_directories(empty);
  ASSERT_EQ(std::system(("git -C " + sh_quote(empty.string()) + " init -q -b main").c_str()), 0);
  auto [tx, rx] = core::bounded_channel<WorktreeAnswer>(1);
  std::thread(create_worktree_worker, empty, std::move(tx)).detach();
  auto answer = rx.recv();
  ASSERT_TRUE(answer);
  ASSERT_FALSE(answer->result);
  EXPECT_NE(answer->result.error().message.find("fatal:"), std::string::npos) << answer->result.error().message;
  EXPECT_EQ(repos_file_text(), before);
}

TEST_F(Worktree, ABaseRevisionAndNamesThatAreNotOneComponent) {
  const fs::path repo = make_repo("proj");
  // The second commit exists on dev alone, and main is checked out again afterwards. The subject
  // of the latest commit, "second" or "i", therefore tells which revision a worktree started from.
  ASSERT_EQ(std::system(("cd " + sh_quote(repo.string()) +
                         " && git checkout -q -b dev && git -c user.email=a@b -c user.name=t commit -q --allow-empty -m "
                         "second && git checkout -q main")
                            .c_str()),
            0);
  auto made = create_worktree(repo, "from-dev", "dev");
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(run("git -C " + sh_quote(made->string()) + " log -1 --format=%s"), "second\n");
  // A blank base means none.
  auto plain = create_worktree(repo, "from-head", "  ");
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(run("git -C " + sh_quote(plain->string()) + " log -1 --format=%s"), "i\n");
  // The branch name is also the folder name, so it must be a single path component. With a/b the
  // worktree would land one level deeper, .. would climb out of the repository's folder, and git
  // would read -f as an option.
  for (const std::string bad : {"../escape", "a/b", "..", "-f", ""}) {
    auto refused = create_worktree(repo, bad);
    EXPECT_FALSE(refused) << bad;
  }
  // The base gets the same care: a value with a leading dash would reach git as an option instead
  // of a revision.
  EXPECT_FALSE(create_worktree(repo, "ok-name", "--orphan"));
  // From worktrees/proj, the name ../escape would lead to worktrees/escape, so that is the place
  // to look for a stray folder.
  EXPECT_FALSE(fs::exists(settings::config_dir() / "worktrees" / "escape"));
  EXPECT_FALSE(fs::exists(settings::config_dir() / "worktrees" / "proj" / "ok-name"));
}

// The refresh: its answer, and which folders start one.
class ReposRefreshFollow : public ReposTest {
 protected:
  // Polls every 10 ms for up to 6000 rounds, about a minute, and stores the result in got. It
  // returns false when the time runs out, or when the receiver is gone without an answer, as it is
  // if no refresh was started.
  static bool settle(ReposRefresh& state, std::optional<ReposRefreshResult>& got) {
    for (int i = 0; i < 6000 && state.receiver; ++i) {
      if ((got = poll_repos_refresh(state))) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(ReposRefreshTest, TheAnswerNamesTheRepositoryButNeverAManagedWorktree) {
  const fs::path repo = make_repo("proj");
  ReposRefreshResult r = gather_repos_refresh(repo / "sub", std::nullopt);
  EXPECT_EQ(r.folder, repo / "sub");
  EXPECT_EQ(r.current_repo, repo);
  // Finding the current repository does not add it to the tracked list, which stays empty until
  // add_repo is called.
  EXPECT_TRUE(r.repos.empty());
  auto made = create_worktree(repo, "mesa-dune");
  ASSERT_TRUE(made) << made.error().message;
  // The new worktree is a real git checkout, so git would name a top level for it. The answer
  // leaves it out because it lies in the managed folder.
  EXPECT_EQ(gather_repos_refresh(*made, std::nullopt).current_repo, std::nullopt);
  const fs::path plain = home() / "plain";
  fs::create_directories(plain);
  EXPECT_EQ(gather_repos_refresh(plain, std::nullopt).current_repo, std::nullopt);
  // The tab configs and the default marker come along.
  fs::create_directories(app::tab_configs_dir());
  std::ofstream(app::tab_configs_dir() / "x.toml") << "name = \"X\"\n";
  app::write_default_tab_config(app::tab_configs_dir() / "x.toml");
  EXPECT_EQ(gather_repos_refresh(plain, std::nullopt).default_tab_config, app::tab_configs_dir() / "x.toml");
}

TEST_F(ReposRefreshFollow, WhichFramesStartARefresh) {
  const fs::path one = make_repo("one"), two = make_repo("two");
  ReposRefresh state;
  std::optional<ReposRefreshResult> got;
  // The first frame starts one.
  ASSERT_TRUE(state.refresh_requested);
  follow_repos_folder(state, one);
  ASSERT_TRUE(state.receiver);
  // Starting a refresh consumes the flag. If it stayed set, the next frame after the answer would
  // start another one for the same folder.
  EXPECT_FALSE(state.refresh_requested);
  // None while one runs: the running one's receiving end stays.
  const auto* running = &*state.receiver;
  follow_repos_folder(state, two);
  EXPECT_EQ(&*state.receiver, running);
  ASSERT_TRUE(settle(state, got));
  EXPECT_EQ(got->folder, one);
  EXPECT_EQ(state.last_folder, one);
  EXPECT_EQ(state.current_repo, one);
  // The same folder, also with a trailing separator: none.
  follow_repos_folder(state, one);
  // Taking the answer emptied the receiver, so a value here could only come from a refresh started
  // by this call.
  EXPECT_FALSE(state.receiver);
  follow_repos_folder(state, one.string() + "/");
  EXPECT_FALSE(state.receiver);
  // The flag set: the same folder again.
  state.refresh_requested = true;
  follow_repos_folder(state, one);
  ASSERT_TRUE(state.receiver);
  ASSERT_TRUE(settle(state, got));
  // Another folder.
  follow_repos_folder(state, two);
  ASSERT_TRUE(state.receiver);
  ASSERT_TRUE(settle(state, got));
  EXPECT_EQ(state.current_repo, two);
  // Repository two is current but has not been added yet, so tracking it is offered.
  EXPECT_TRUE(offer_track_current_repo(state, got->repos));
  // A restart drops the running one and answers with the added repository first.
  add_repo(one);
  follow_repos_folder(state, one);
  ASSERT_TRUE(state.receiver);
  // The flag is set by hand so that the check after the restart can see it cleared. Left set, it
  // would make a later frame repeat the work.
  state.refresh_requested = true;
  restart_repos_refresh(state, two, two);
  EXPECT_FALSE(state.refresh_requested);
  ASSERT_TRUE(settle(state, got));
  // The answer must be for two, although a refresh for one was already under way when the restart
  // came.
  EXPECT_EQ(got->folder, two);
  EXPECT_EQ(got->repos, (std::vector<fs::path>{two, one}));
  // The restart added two to the list, so the offer made for the same repository before is now
  // withdrawn.
  EXPECT_FALSE(offer_track_current_repo(state, got->repos));
}

}  // namespace
}  // namespace drav::repos
