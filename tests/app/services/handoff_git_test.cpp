// Hand-off git look-ups against real git: a work clone, a bare origin by file URL, and a
// second clone that pushes what the cloud would push.
#include "app/services/handoff_git.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// Single quotes keep spaces in a path from splitting it into several shell words. The path itself
// must hold no single quote.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// Names and mails come from the environment so that commits succeed on a machine with no git user
// set up, and GIT_CONFIG_NOSYSTEM keeps the machine-wide configuration out of the results.
// ASSERT_EQ returns from this helper only: the calling test is marked failed but runs on.
void sh(const std::string& line) {
  const std::string full = "set -e; export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t "
                           "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t; " + line + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(full.c_str()), 0) << line;
}

// The three repositories live under the test's temporary home. make_repos() builds the origin and
// the work clone; the cloud clone is left to the test that needs it.
class HandoffGit : public test::TempHomeTest {
 protected:
  fs::path origin() const { return home() / "origin.git"; }
  fs::path work() const { return home() / "work"; }
  fs::path cloud() const { return home() / "cloud"; }

  // A branch needs a commit before it can be pushed, hence the empty one. The -u records
  // origin/main as upstream, and without an upstream the number of unpushed commits is unknown
  // rather than zero.
  void make_repos() {
    sh("git init -q --bare -b main " + q(origin()) + " && git clone -q file://" + origin().string() + " " +
       q(work()) + " && cd " + q(work()) + " && git commit -q --allow-empty -m one && git push -q -u origin main");
  }
};

// Surrounding white space, a trailing slash and a ".git" ending are dropped, while other dots
// stay, so "c.d_e" survives whole. Exactly two path parts must remain, neither empty nor starting
// with a dot, and the host must match in full.
TEST(HandoffGitPure, GithubRepoFromRemote) {
  struct Case {
    const char* url;
    std::optional<std::string> want;
  } cases[] = {
      {"git@github.com:acme/tool.git", "acme/tool"},
      {"https://github.com/acme/tool/", "acme/tool"},
      {"https://github.com/acme/tool.git/", "acme/tool"},
      {"  ssh://git@github.com/a-b/c.d_e  \n", "a-b/c.d_e"},
      {"http://github.com/acme/tool", "acme/tool"},
      {"git://github.com/acme/tool.git", "acme/tool"},
      {"https://gitlab.com/acme/tool", std::nullopt},
      {"https://github.com/acme/tool/extra", std::nullopt},
      {"https://github.com/.acme/tool", std::nullopt},
      {"https://github.com/acme/.tool", std::nullopt},
      {"https://github.com/acme", std::nullopt},
      {"https://github.com//tool", std::nullopt},
      {"ssh://github.com/acme/tool", std::nullopt},
      {"https://github.com.evil.org/acme/tool", std::nullopt},
      {"https://github.com/ac me/tool", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(github_repo_from_remote(c.url), c.want) << c.url;
  // The second argument replaces github.com as the host to match.
  EXPECT_EQ(github_repo_from_remote("git@git.example.test:acme/tool.git", "git.example.test"), "acme/tool");
}

// Git's output ends in a line break, so white space around the number is allowed. Anything that is
// not wholly a count gives nullopt, which keeps "unknown" apart from zero.
TEST(HandoffGitPure, Counts) {
  EXPECT_EQ(parse_git_count(" 12\n"), 12u);
  EXPECT_EQ(parse_git_count("+3"), 3u);
  EXPECT_EQ(parse_git_count("-3"), std::nullopt);
  EXPECT_EQ(parse_git_count("3x"), std::nullopt);
  EXPECT_EQ(parse_git_count(""), std::nullopt);
}

// Each step clears the obstacle just reported and exposes the next, which pins the order: sign-in,
// existing hand-off, phone, terms, running turn, empty transcript. Reordering the checks changes
// which reason the user is told.
TEST(HandoffGitPure, ReadinessFirstCheckWins) {
  ReadinessFacts f;
  // Two checks would fail here at once, and the missing sign-in must be the one reported.
  f.has_handoff = true;
  EXPECT_EQ(handoff_readiness(f), HandoffReadiness::NotSignedIn);
  f.signed_in = true;
  EXPECT_EQ(handoff_readiness(f), HandoffReadiness::AlreadyHandedOff);
  f.has_handoff = false;
  f.phone_linked = false;
  EXPECT_EQ(handoff_readiness(f), HandoffReadiness::PhoneNotLinked);
  f.phone_linked.reset();  // unknown passes
  f.terms_accepted = false;
  EXPECT_EQ(handoff_readiness(f), HandoffReadiness::TermsNotAccepted);
  f.terms_accepted = true;
  f.turn_running = true;
  EXPECT_EQ(handoff_readiness(f), HandoffReadiness::TurnRunning);
  f.turn_running = false;
  // The test has not touched transcript_empty yet, so this answer also pins its default to true.
  EXPECT_EQ(handoff_readiness(f), HandoffReadiness::NothingToHandOff);
  f.transcript_empty = false;
  EXPECT_EQ(handoff_readiness(f), HandoffReadiness::Ready);
}

// The branch check agrees with git's own on every case.
TEST_F(HandoffGit, BranchNamesAgreeWithGit) {
  const char* names[] = {"main", "feature/x", "a.b", "-x", "--upload-pack=touch pwned", "a..b", ".hidden",
                         "x/.y", "x.lock", "x/y.lock/z", "a b", "a~1", "a^", "a:b", "a?", "a*", "a[", "a\\b",
                         "a//b", "/a", "a/", "a.", "a@{b", "a@b", "ü-branch", "x\x7f"};
  for (const char* n : names) {
    const bool git_ok = n[0] != '-' && std::system(("git check-ref-format --branch '" + std::string(n) +
                                                    "' >/dev/null 2>&1").c_str()) == 0;
    // Equality catches both directions: accepting what git refuses and refusing what git accepts.
    EXPECT_EQ(is_safe_branch_name(n), git_ok) << n;
  }
  EXPECT_FALSE(is_safe_branch_name(""));
  EXPECT_FALSE(is_safe_branch_name("@"));  // git reads it as HEAD, never a branch of the cloud
  // The id becomes the tail of a ref, drav/handoff-<id>, so a slash or a space in it is refused.
  EXPECT_TRUE(is_safe_conversation_id("abc-1.2_X"));
  EXPECT_FALSE(is_safe_conversation_id(""));
  EXPECT_FALSE(is_safe_conversation_id("a/b"));
  EXPECT_FALSE(is_safe_conversation_id("a b"));
}

// Failure is reported as a default-constructed value, even though "main" and "c1" are well-formed
// names.
TEST_F(HandoffGit, OutsideARepositoryEverythingIsEmpty) {
  fs::create_directories(home() / "plain");
  EXPECT_EQ(repository_context(home() / "plain"), RepositoryContext{});
  EXPECT_EQ(fetch_handoff_branch(home() / "plain", "main", "c1"), TakeBackFetch{});
  EXPECT_EQ(git_output_text(home() / "plain", {"rev-parse", "--show-toplevel"}), std::nullopt);
}

TEST_F(HandoffGit, RepositoryContextFromRealGit) {
  make_repos();
  // Only the address changes. The local origin/main ref stays, so unpushed commits can still be
  // counted without reaching the new address.
  sh("cd " + q(work()) + " && git remote set-url origin git@github.com:acme/tool.git");
  auto ctx = repository_context(work() / ".");
  EXPECT_EQ(ctx.root, fs::canonical(work()));
  EXPECT_EQ(ctx.github_repo, "acme/tool");
  EXPECT_EQ(ctx.branch, "main");
  EXPECT_EQ(ctx.changed_entries, 0u);
  EXPECT_EQ(ctx.unpushed_commits, 0u);

  // The two files stay untracked because the commits below are empty ones, so changed entries and
  // unpushed commits are counted independently of each other.
  std::ofstream(work() / "new.txt") << "x";
  std::ofstream(work() / "other.txt") << "y";
  sh("cd " + q(work()) + " && git commit -q --allow-empty -m two && git commit -q --allow-empty -m three");
  ctx = repository_context(work());
  EXPECT_EQ(ctx.changed_entries, 2u);
  EXPECT_EQ(ctx.unpushed_commits, 2u);

  sh("cd " + q(work()) + " && git remote set-url origin https://example.test/acme/tool.git");
  EXPECT_EQ(repository_context(work()).github_repo, std::nullopt);

  sh("cd " + q(work()) + " && git checkout -q -b nowhere");
  ctx = repository_context(work());
  EXPECT_EQ(ctx.branch, "nowhere");
  EXPECT_EQ(ctx.unpushed_commits, std::nullopt);  // no upstream

  sh("cd " + q(work()) + " && git checkout -q --detach");
  EXPECT_EQ(repository_context(work()).branch, std::nullopt);
}

TEST_F(HandoffGit, FetchCountsTheCloudCommitsAndFindsTheHandoffRef) {
  make_repos();
  // The work clone has not seen these three commits, so a count of 3 can come only from a real
  // fetch. The same HEAD is also pushed under the hand-off ref of conv-7.
  sh("git clone -q file://" + origin().string() + " " + q(cloud()) + " && cd " + q(cloud()) +
     " && git commit -q --allow-empty -m c1 && git commit -q --allow-empty -m c2 && git commit -q --allow-empty -m c3"
     " && git push -q origin main && git push -q origin HEAD:refs/heads/drav/handoff-conv-7");
  auto r = fetch_handoff_branch(work(), "main", "conv-7");
  EXPECT_TRUE(r.count_known);
  EXPECT_EQ(r.count, 3u);
  EXPECT_TRUE(r.handoff_branch_exists);

  r = fetch_handoff_branch(work(), "main", "conv-8");
  EXPECT_TRUE(r.count_known);
  EXPECT_FALSE(r.handoff_branch_exists);

  // The two findings are independent: a branch missing on the origin leaves the count unknown, yet
  // the hand-off ref is still found.
  r = fetch_handoff_branch(work(), "gone", "conv-7");
  EXPECT_FALSE(r.count_known);
  EXPECT_TRUE(r.handoff_branch_exists);
}

TEST_F(HandoffGit, HostileNamesRunNoGit) {
  make_repos();
  // Run from the work tree: an option smuggled into fetch would run the command there.
  const char* branches[] = {"--upload-pack=touch pwned", "-", "a..b", ""};
  for (const char* b : branches) {
    EXPECT_EQ(fetch_handoff_branch(work(), b, "conv"), TakeBackFetch{}) << b;
  }
  // With a valid branch, it is the conversation id alone that must stop the call.
  EXPECT_EQ(fetch_handoff_branch(work(), "main", "--upload-pack=touch pwned"), TakeBackFetch{});
  EXPECT_EQ(fetch_handoff_branch(work(), "main", "../x"), TakeBackFetch{});
  // The file would appear in the folder the command ran in, so both the work tree and the test's
  // own folder are checked.
  EXPECT_FALSE(fs::exists(work() / "pwned"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

}  // namespace
}  // namespace drav::app
