/*
 * Builds small git repositories, changes their working trees and checks the change list loaded
 * from them: paths, line numbers, counts, size limits and branch names. Without a base the list
 * holds tracked changes followed by untracked files; with one, untracked files are left out. Most
 * tests commit a starting state first, since what is written before the commit is the old side and
 * what comes after is the change. The last tests cover the runner for single git commands, which
 * gives nothing on success and a message on failure.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "review/files.h"
#include "review_git_fixture.h"

namespace drav::review {
namespace {
namespace fs = std::filesystem;

// Numbers start at 1 and each line ends in a line feed: prefix "old " with n = 2 gives "old 1\nold
// 2\n".
std::string numbered_lines(const char* prefix, int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::string(prefix) + std::to_string(i) + "\n";
  return s;
}

// The pointer points into the list's own vector, so the list must outlive it and stay unchanged; a
// path that is not listed gives null.
const ChangedFile* find_file(const ChangeList& list, const std::string& path) {
  for (const auto& f : list.files)
    if (f.path == path) return &f;
  return nullptr;
}

// Counts the lines kept in the hunks, which can be fewer than added plus removed once a file is
// truncated.
std::size_t stored_lines(const ChangedFile& f) {
  std::size_t n = 0;
  for (const auto& h : f.hunks) n += h.lines.size();
  return n;
}

// Linux reports this in kilobytes, and it is the peak of the whole process: it does not fall when
// memory is freed, so a difference of two readings shows only growth past the earlier peak.
long max_rss_kb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

class ReviewChanges : public test::ReviewRepoTest {};

TEST_F(ReviewChanges, AnUnchangedRepositoryListsOnlyItsUntrackedFiles) {
  write("tracked.txt", "same\n");
  commit();
  write("new.txt", "one\ntwo\n");
  write("empty.txt", "");
  const ChangeList list = load_changed_files(repo, std::nullopt);
  EXPECT_EQ(list.branch, "main");
  ASSERT_EQ(list.files.size(), 2u);
  const ChangedFile* added = find_file(list, "new.txt");
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->untracked);
  EXPECT_EQ(added->added, 2u);
  EXPECT_EQ(added->removed, 0u);
  ASSERT_EQ(added->hunks.size(), 1u);
  // An untracked file has no old side, so its lines are all additions, numbered from 1.
  EXPECT_EQ(added->hunks[0].lines, (std::vector<DiffLine>{{"one", 1, DiffLineKind::Added}, {"two", 2, DiffLineKind::Added}}));
  // An untracked empty file: one empty hunk, zero counts.
  const ChangedFile* empty = find_file(list, "empty.txt");
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->hunks.size(), 1u);
  EXPECT_TRUE(empty->hunks[0].lines.empty());
  EXPECT_EQ(empty->added, 0u);
}

TEST_F(ReviewChanges, WithABaseUntrackedFilesAreLeftOutAndTheTreeIsComparedWithIt) {
  write("a.txt", "one\n");
  commit();
  sh("git branch base");
  write("a.txt", "one\nmore\n");
  write("loose.txt", "x\n");
  // B is the current commit: B...HEAD prints nothing, so the working tree is compared with B.
  const ChangeList list = load_changed_files(repo, std::string("base"));
  ASSERT_EQ(list.files.size(), 1u);
  EXPECT_EQ(list.files[0].path, "a.txt");
  EXPECT_EQ(list.files[0].added, 1u);
  // The current branch, main, is not among the branches here; with a detached HEAD it is, as a
  // later test shows.
  EXPECT_EQ(list.branches, std::vector<std::string>{"base"});
}

TEST_F(ReviewChanges, FiveHundredChangedLinesStoreFourHundredAndCountThemAll) {
  write("big.txt", numbered_lines("old ", 500));
  commit();
  write("big.txt", numbered_lines("new ", 500));
  // git's own count of the change, as the comparison.
  const std::string numstat = sh("git diff --numstat HEAD -- big.txt");
  // No old line equals a new one, so the diff holds 500 removals and 500 additions: 1,000 lines,
  // of which 400 are stored while the counts stay complete.
  ASSERT_EQ(numstat, "500\t500\tbig.txt\n");
  const ChangeList list = load_changed_files(repo, std::nullopt);
  const ChangedFile* f = find_file(list, "big.txt");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->added, 500u);
  EXPECT_EQ(f->removed, 500u);
  EXPECT_TRUE(f->truncated);
  EXPECT_EQ(stored_lines(*f), 400u);
}

TEST_F(ReviewChanges, RenamesDeletionsAndTheMissingNewlineMarker) {
  write("keep.txt", "alpha\nbeta\n");
  write("gone.txt", "first\nsecond\nthird\n");
  write("moved.txt", "unchanged content\n");
  // The text must end without a line feed, or git prints no marker for the test to meet.
  write("tail.txt", "a\nb");
  commit();
  sh("git mv moved.txt renamed.txt && git rm -q gone.txt");
  write("tail.txt", "a\nc");
  const ChangeList list = load_changed_files(repo, std::nullopt);
  // A pure rename has no hunk and is not listed; keep.txt is unchanged.
  EXPECT_FALSE(find_file(list, "renamed.txt"));
  EXPECT_FALSE(find_file(list, "moved.txt"));
  EXPECT_FALSE(find_file(list, "keep.txt"));
  const ChangedFile* gone = find_file(list, "gone.txt");
  ASSERT_TRUE(gone);
  ASSERT_EQ(gone->hunks.size(), 1u);
  // Removed lines carry their old-side numbers, as a deleted file has no new side.
  EXPECT_EQ(gone->hunks[0].lines, (std::vector<DiffLine>{{"first", 1, DiffLineKind::Removed},
                                                         {"second", 2, DiffLineKind::Removed},
                                                         {"third", 3, DiffLineKind::Removed}}));
  const ChangedFile* tail = find_file(list, "tail.txt");
  ASSERT_TRUE(tail);
  // git prints "\ No newline at end of file" after both sides; neither becomes a line.
  EXPECT_EQ(tail->hunks[0].lines, (std::vector<DiffLine>{{"a", 1, DiffLineKind::Context},
                                                         {"b", 2, DiffLineKind::Removed},
                                                         {"c", 2, DiffLineKind::Added}}));
}

TEST_F(ReviewChanges, ADetachedHeadIsNamedByItsShortHashAndEveryBranchIsListed) {
  write("a.txt", "1\n");
  commit();
  sh("git branch other && git checkout -q --detach");
  const std::string hash = sh("git rev-parse --short HEAD");
  const ChangeList list = load_changed_files(repo, std::nullopt);
  // The shell output keeps its final line feed, which the branch name lacks, so one is added for
  // the comparison.
  EXPECT_EQ(list.branch + "\n", hash);
  EXPECT_EQ(list.branches, (std::vector<std::string>{"main", "other"}));
}

TEST_F(ReviewChanges, NonAsciiAndQuotedNamesAreListedUnderTheirRealNames) {
  // By default git prints such a name in quotes with octal escapes, and a tab as \t, so the path
  // has to be decoded before it matches the file on disk.
  write("caf\xc3\xa9.txt", "old\n");
  write("tab\there.txt", "old\n");
  commit();
  write("caf\xc3\xa9.txt", "new\n");
  write("tab\there.txt", "new\n");
  write("na\xc3\xafve.txt", "fresh\n");
  // git status quotes any name holding a space.
  write("mid space.txt", "spaced\n");
  ASSERT_NE(sh("git status --porcelain -uall").find("\"mid space.txt\""), std::string::npos);
  const ChangeList list = load_changed_files(repo, std::nullopt);
  EXPECT_TRUE(find_file(list, "caf\xc3\xa9.txt"));
  EXPECT_TRUE(find_file(list, "tab\there.txt"));
  const ChangedFile* untracked = find_file(list, "na\xc3\xafve.txt");
  ASSERT_TRUE(untracked);
  EXPECT_TRUE(untracked->untracked);
  const ChangedFile* spaced = find_file(list, "mid space.txt");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->added, 1u);
  // The listed name is the one git's own commands take back.
  EXPECT_EQ(run_review_git(repo, {"restore", "--", "caf\xc3\xa9.txt"}), std::nullopt);
  EXPECT_EQ(sh("cat caf\xc3\xa9.txt"), "old\n");
}

TEST_F(ReviewChanges, UntrackedLinksFifosAndLargeOrBinaryFilesAreSkipped) {
  write("base.txt", "x\n");
  commit();
  // Reading through this link would never reach an end, and a plain open of the FIFO below would
  // block for want of a writer.
  fs::create_symlink("/dev/zero", repo / "zero");
  ASSERT_EQ(::mkfifo((repo / "pipe").c_str(), 0600), 0);
  write("large.txt", std::string(150'001, 'a'));
  write("limit.txt", std::string(150'000, 'a'));
  std::string binary = "text";
  // The NUL is appended as a character because a string built from a literal would end at it.
  binary += '\0';
  write("binary.dat", binary + std::string(10, 'b'));
  // The NUL sits at offset 5,000, while the one in binary.dat sits at offset 4.
  write("late_nul.txt", std::string(5000, 'c') + std::string(1, '\0'));
  const long before = max_rss_kb();
  const ChangeList list = load_changed_files(repo, std::nullopt);
  // The margin is 10 MB, so reading without bound from the endless link would show here even if
  // the file were dropped from the list afterwards.
  EXPECT_LT(max_rss_kb() - before, 10 * 1024);
  EXPECT_FALSE(find_file(list, "zero"));
  EXPECT_FALSE(find_file(list, "pipe"));
  EXPECT_FALSE(find_file(list, "large.txt"));
  EXPECT_FALSE(find_file(list, "binary.dat"));
  // The limit is inclusive, and a NUL past the first 4,096 bytes does not count.
  EXPECT_TRUE(find_file(list, "limit.txt"));
  EXPECT_TRUE(find_file(list, "late_nul.txt"));
}

TEST_F(ReviewChanges, TheListHoldsAtMostFortyFiles) {
  for (int i = 0; i < 30; ++i) write("t" + std::to_string(i) + ".txt", "a\n");
  commit();
  for (int i = 0; i < 30; ++i) write("t" + std::to_string(i) + ".txt", "b\n");
  for (int i = 0; i < 30; ++i) write("u" + std::to_string(i) + ".txt", "c\n");
  const ChangeList list = load_changed_files(repo, std::nullopt);
  // There are 60 candidates: the 30 tracked changes fill places 0 to 29, and only 10 of the 30
  // untracked files fit after them.
  ASSERT_EQ(list.files.size(), 40u);
  EXPECT_FALSE(list.files[29].untracked);
  EXPECT_TRUE(list.files[30].untracked);
}

TEST_F(ReviewChanges, OutsideARepositoryEveryPieceIsEmpty) {
  const fs::path plain = home() / "plain";
  fs::create_directories(plain);
  const ChangeList list = load_changed_files(plain, std::nullopt);
  EXPECT_EQ(list.branch, "");
  EXPECT_TRUE(list.branches.empty());
  EXPECT_TRUE(list.files.empty());
}

TEST_F(ReviewChanges, RunReviewGitReportsTheFirstLineGitPrints) {
  write("a.txt", "1\n");
  commit();
  EXPECT_EQ(run_review_git(repo, {"status"}), std::nullopt);
  // A failure with its own message, and one that prints nothing at all.
  const auto bad = run_review_git(repo, {"checkout", "no-such-branch"});
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad->starts_with("error: pathspec 'no-such-branch'")) << *bad;
  // The two files differ, so git exits with 1, and --quiet suppresses its output; with no line to
  // report, the fixed text stands in.
  EXPECT_EQ(run_review_git(repo, {"diff", "--quiet", "--exit-code", "--no-index", "/dev/null", "a.txt"}),
            std::optional<std::string>("git failed"));
}

TEST_F(ReviewChanges, APromptingHookFailsInsteadOfWaiting) {
  write("a.txt", "1\n");
  commit();
  write(".git/hooks/pre-commit", "#!/bin/sh\nread answer || exit 1\n[ \"$answer\" = yes ]\n");
  // Git ignores a hook that is not executable, and the commit would then go through.
  fs::permissions(repo / ".git/hooks/pre-commit", fs::perms::owner_all);
  write("a.txt", "2\n");
  EXPECT_EQ(run_review_git(repo, {"add", "-A"}), std::nullopt);
  // The hook reads end of file from the null device and refuses; nothing waits for a terminal.
  EXPECT_TRUE(run_review_git(repo, {"commit", "-q", "-m", "x"}).has_value());
  // Only the commit made before the hook was installed is counted.
  EXPECT_EQ(sh("git rev-list --count HEAD"), "1\n");
}

}  // namespace
}  // namespace drav::review
