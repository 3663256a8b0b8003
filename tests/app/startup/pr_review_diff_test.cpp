// The review's git layer against real git repositories: revisions, the diff split per file and
// bounded, and the head tree written out with hostile entries refused. git itself is the oracle
// for what a tree holds (git archive | tar -t).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "pr_review/diff.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace drav::pr_review {
namespace {
namespace fs = std::filesystem;
using drav::test::slurp;

// Runs a shell command line and returns what it printed. The exit status is not reported, so a
// failed setup command shows up only as unexpected text or as a later check that fails. The
// trailing 2>&1 belongs to the last command of the string, not to the whole chain.
std::string sh(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(("set -e; " + cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // Appends by the count read, not up to a NUL, so output with zero bytes stays whole. A read of 0
  // ends the loop.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Processes whose parent is this test, read from /proc (a ps run would count itself).
int children_of_this_process() {
  // The state field is read but not tested, so a child that has exited and was never waited for
  // still counts, just like one that is running.
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string stat = slurp(e.path() / "stat");
    // The name in parentheses may itself hold spaces or a parenthesis, so fields are counted from
    // the last one. For "12 (a) b) S 7 ..." the text after close + 2 is "S 7 ...", giving state S
    // and parent 7. Entries without a readable stat come back with no parenthesis and are skipped.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    n += ppid == ::getpid();
  }
  return n;
}

// Single quotes keep spaces and dollar signs literal in the shell. The path must not hold a single
// quote, which would end the quoting early.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// A repository with identity set and nothing committed.
fs::path new_repo(const test::TempDir& dir) {
  const fs::path repo = dir / "repo";
  // The identity goes into the repository's own config, so commits work on a machine where no
  // global git user is set.
  sh("git init -q " + q(repo) + " && cd " + q(repo) + " && git config user.email t@e && git config user.name T");
  return repo;
}

// Stages everything, commits it and returns the full head id. --allow-empty makes this work even
// when the folder holds no files, which some tests rely on. The message sits in single quotes and
// must not contain one.
std::string commit_all(const fs::path& repo, const std::string& message) {
  sh("cd " + q(repo) + " && git add -A && git commit -q --allow-empty -m '" + message + "'");
  // rev-parse ends its output with a newline. It has to go, because the id is compared with ids
  // from the code under test and pasted into further commands.
  std::string id = sh("cd " + q(repo) + " && git rev-parse HEAD");
  while (!id.empty() && id.back() == '\n') id.pop_back();
  return id;
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the next git command reads it. An existing file is replaced.
  std::ofstream(p, std::ios::binary) << text;
}

TEST(PrReviewDiff, HunkHeadersGiveHeadSideRanges) {
  // Four shapes of file section: one added, one changed with the short hunk form, one deleted and
  // one binary. The leading line belongs to no section and must not produce a file.
  const std::string diff =
      "preamble that is ignored\n"
      "diff --git a/new.txt b/new.txt\nnew file mode 100644\n--- /dev/null\n+++ b/new.txt\n@@ -0,0 +1,3 @@\n+a\n+b\n+c\n"
      "diff --git a/one.txt b/one.txt\n--- a/one.txt\n+++ b/one.txt\n@@ -5 +5 @@\n-x\n+y\n"
      "diff --git a/gone.txt b/gone.txt\ndeleted file mode 100644\n--- a/gone.txt\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-p\n-q\n"
      "diff --git a/pic.png b/pic.png\nBinary files a/pic.png and b/pic.png differ\n";
  const auto files = parse_git_diff(diff);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].path, "new.txt");
  EXPECT_EQ(files[0].status, DiffFileStatus::added);
  // Ranges are first and last line, both included, on the new side: "+1,3" starts at 1 and covers
  // 3 lines, so it ends at 1 + 3 - 1 = 3.
  EXPECT_EQ(files[0].hunk_ranges, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 3}}));
  EXPECT_EQ(files[0].adds, 3u);
  EXPECT_TRUE(files[0].diff.starts_with("diff --git a/new.txt"));
  // A hunk header without a count means one line, so "+5" becomes 5 to 5.
  EXPECT_EQ(files[1].hunk_ranges, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{5, 5}}));
  EXPECT_EQ(files[1].adds, 1u);
  EXPECT_EQ(files[1].dels, 1u);
  // The new side of a deletion is /dev/null, so the path has to come from the old side.
  EXPECT_EQ(files[2].path, "gone.txt");
  EXPECT_EQ(files[2].status, DiffFileStatus::deleted);
  // "+0,0" covers no line of the new file, so it must add no range; a deleted file has no head
  // line to point at.
  EXPECT_TRUE(files[2].hunk_ranges.empty());
  EXPECT_EQ(files[2].dels, 2u);
  // A binary section has no ---/+++ lines here, which leaves its "diff --git" line and the "Binary
  // files" line to give the path.
  EXPECT_EQ(files[3].path, "pic.png");
  EXPECT_EQ(files[3].status, DiffFileStatus::binary);
  EXPECT_TRUE(files[3].hunk_ranges.empty());
  EXPECT_EQ(files[3].adds + files[3].dels, 0u);
  EXPECT_TRUE(parse_git_diff("no diff here\n").empty());
}

TEST(PrReviewDiff, QuotedPathsAreUnquoted) {
  // Git quotes odd names in C style, with bytes as octal: \303\251 is the two-byte UTF-8 form of
  // é. The other rows fix the edges: an unknown escape keeps its backslash, a byte that is not
  // valid UTF-8 turns into U+FFFD, a lone quote is not a quoted string, and a trailing carriage
  // return is dropped.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\"caf\\303\\251.txt\"", "caf\u00e9.txt"},
      {"plain.txt\r", "plain.txt"},
      {"\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"\"tab\\there\\n\"", "tab\there\n"},
      {"\"bad\\q\"", "bad\\q"},
      {"\"\\377\"", "\xEF\xBF\xBD"},
      {"\"", "\""},
      {"unquoted \"x\"", "unquoted \"x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(unquote_git_path(c.in), c.out) << c.in;
  // In a quoted header the a/ and b/ prefixes stand inside the quotes, so unquoting has to come
  // before the prefix is removed.
  const auto files = parse_git_diff("diff --git \"a/caf\\303\\251.txt\" \"b/caf\\303\\251.txt\"\n--- \"a/caf\\303\\251.txt\"\n"
                                    "+++ \"b/caf\\303\\251.txt\"\n@@ -1 +1 @@\n-a\n+b\n");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path, "caf\u00e9.txt");
}

TEST(PrReviewDiff, RealGitDiffOfEveryKindOfChange) {
  test::TempDir dir;
  const fs::path repo = new_repo(dir);
  write(repo / "keep.txt", "one\ntwo\nthree\n");
  // The content stays the same across the move, which lets git pair the old and new names as a
  // rename instead of a deletion and an addition.
  write(repo / "old_name.txt", "moving file with enough lines\nto be found as a rename\nby git\n");
  write(repo / "gone.txt", "bye\n");
  write(repo / "mode.sh", "echo\n");
  // The length is given because a string built from the literal alone would stop at the leading
  // NUL. That NUL is also what makes git treat the file as binary.
  write(repo / "bin.dat", std::string("\0\1\2", 3));
  const std::string base = commit_all(repo, "base");
  write(repo / "keep.txt", "one\nTWO\nthree\n");
  fs::rename(repo / "old_name.txt", repo / "new_name.txt");
  fs::remove(repo / "gone.txt");
  ::chmod((repo / "mode.sh").c_str(), 0755);
  write(repo / "bin.dat", std::string("\0\3\2", 3));
  write(repo / "caf\u00e9.txt", "new\n");
  write(repo / "line\nfeed.txt", "odd name\n");
  const std::string head = commit_all(repo, "head");

  // A shortened id with blanks around it must come back as the full id, which covers both the
  // trimming and the lookup.
  auto b = resolve_commit(repo, "  " + base.substr(0, 12) + "\t");
  ASSERT_TRUE(b) << b.error().message;
  EXPECT_EQ(*b, base);
  auto text = git_diff_text(repo, base, head);
  ASSERT_TRUE(text) << text.error().message;
  std::map<std::string, DiffFile> by_path;
  for (auto& f : parse_git_diff(*text)) by_path[f.path] = f;
  // Seven paths changed: the rename counts once, under its new name. The map folds repeated paths
  // together, so a file split into two sections under different names would also show here.
  ASSERT_EQ(by_path.size(), 7u) << *text;
  EXPECT_EQ(by_path["keep.txt"].status, DiffFileStatus::modified);
  EXPECT_EQ(by_path["keep.txt"].hunk_ranges, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 3}}));
  EXPECT_EQ(by_path["new_name.txt"].status, DiffFileStatus::renamed);
  EXPECT_EQ(by_path["gone.txt"].status, DiffFileStatus::deleted);
  EXPECT_EQ(by_path["mode.sh"].status, DiffFileStatus::modified);
  // A change of mode alone has no hunks, yet the file must still be listed as modified.
  EXPECT_TRUE(by_path["mode.sh"].hunk_ranges.empty());
  EXPECT_EQ(by_path["bin.dat"].status, DiffFileStatus::binary);
  EXPECT_EQ(by_path["caf\u00e9.txt"].status, DiffFileStatus::added);
  EXPECT_EQ(by_path["line\nfeed.txt"].status, DiffFileStatus::added);
}

TEST(PrReviewDiff, RevisionsThatAreNotCommits) {
  test::TempDir dir;
  const fs::path repo = new_repo(dir);
  commit_all(repo, "one");
  // The message quotes the text after trimming, so blanks alone give an empty pair of backticks.
  EXPECT_EQ(resolve_commit(repo, "  ").error().message, "`` is not a revision");
  // Git would read a word that starts with a dash as an option, so it gets its own refusal rather
  // than the "is it fetched?" hint given for an unknown name.
  EXPECT_EQ(resolve_commit(repo, " -x ").error().message, "`-x` is not a revision");
  EXPECT_EQ(resolve_commit(repo, "nope").error().message, "`nope` is not a commit in " + repo.string() + " (is it fetched?)");
  EXPECT_TRUE(git_diff_text(repo, "nope", "HEAD").error().message.starts_with("git diff failed: "));
}

// A file whose diff is a given number of one-byte characters, so sizes in the budget test can be
// added up directly.
DiffFile sized(std::string path, std::size_t chars) {
  DiffFile f;
  f.path = std::move(path);
  f.diff = std::string(chars, 'x');
  return f;
}

TEST(PrReviewDiff, TheBudgetDropsLockFilesLargeFilesAndThenEverythingPastIt) {
  // With a cap of 1000, a single file may take 500 but not 501. Lock files are matched on the
  // exact last path component: "web/yarn.lock" goes, while "Yarn.lock" and "yarn.lock.bak" stay.
  const std::vector<DiffFile> files = {sized("web/yarn.lock", 10), sized("Yarn.lock", 10), sized("yarn.lock.bak", 10),
                                       sized("half.txt", 500),     sized("big.txt", 501),  sized("fill.txt", 400),
                                       sized("over.txt", 200),     sized("small.txt", 10)};
  const BoundedDiff b = filter_lockfiles(files, 1000);
  EXPECT_EQ(b.files_shown, 4u);
  // The four shown files add up to 920. big.txt was dropped without closing the budget, since
  // fill.txt after it is still shown; over.txt would have made 1120, and that closes it.
  EXPECT_EQ(b.text.size(), 10u + 10 + 500 + 400);
  ASSERT_EQ(b.dropped.size(), 4u);
  EXPECT_EQ(b.dropped[0].path, "web/yarn.lock");
  EXPECT_EQ(b.dropped[0].reason, DropReason::lockfile);
  EXPECT_EQ(b.dropped[1].path, "big.txt");
  EXPECT_EQ(b.dropped[1].reason, DropReason::too_large);
  EXPECT_EQ(b.dropped[2].path, "over.txt");
  EXPECT_EQ(b.dropped[2].reason, DropReason::over_budget);
  EXPECT_EQ(b.dropped[3].path, "small.txt");  // would fit, but the budget has closed
  EXPECT_EQ(b.dropped[3].reason, DropReason::over_budget);
  EXPECT_EQ(drop_reason_text(DropReason::over_budget), "past the size cap");
  // Characters, not bytes.
  DiffFile wide = sized("w.txt", 0);
  // 500 characters of two bytes each make 1000 bytes. Counted as bytes, the file would be past the
  // 500 limit for one file and dropped.
  for (int i = 0; i < 500; ++i) wide.diff += "\u00e9";
  EXPECT_EQ(filter_lockfiles({wide}, 1000).files_shown, 1u);
}

TEST(PrReviewDiff, TreePathsThatLeaveTheTreeAreRefused) {
  const fs::path dest = "/work/tree";
  // Each row has either a refusal or a place, and the other is null. A ".git" component is refused
  // in any letter case, since some volumes fold case. A colon and a backslash are ordinary name
  // characters on this platform, so "C:x" and "a\b" stay single names below the destination.
  const struct {
    const char* path;
    const char* refusal;  // null: accepted
    const char* place;
  } cases[] = {
      {"../x", "leaves the tree", nullptr},
      {"a/../../x", "leaves the tree", nullptr},
      {"a/.Git/hooks/x", "inside a .git folder", nullptr},
      {".GIT", "inside a .git folder", nullptr},
      {"/x", "not a relative path", nullptr},
      {"", "not a relative path", nullptr},
      {"C:x", nullptr, "/work/tree/C:x"},
      {"./a/b", nullptr, "/work/tree/a/b"},
      {"a\\b", nullptr, "/work/tree/a\\b"},
  };
  for (const auto& c : cases) {
    auto r = check_tree_path(dest, c.path);
    if (c.refusal) {
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error().message, c.refusal) << c.path;
    } else {
      ASSERT_TRUE(r) << c.path;
      EXPECT_EQ(r->string(), c.place) << c.path;
    }
  }
}

TEST(PrReviewDiff, NoRandomTreePathLeavesTheDestination) {
  test::TempDir dir;
  const fs::path dest = dir / "dest";
  fs::create_directories(dest);
  // The trailing slash makes the prefix test stop at a component border, so a sibling such as
  // "dest2" would not pass as being inside "dest". The canonical form is needed because the
  // temporary folder may itself be reached through a link.
  const std::string real_dest = fs::canonical(dest).string() + "/";
  // A fixed seed gives the same paths on every run, so a failure can be repeated.
  std::mt19937 rng(20261220);
  const std::string alphabet[] = {"a", "b", ".", "..", "/", "\\", ".git", ".GiT", "~", ":", "C:", "%2e"};
  for (int i = 0; i < 10000; ++i) {
    std::string path;
    const int parts = 1 + static_cast<int>(rng() % 8);
    // Pieces are joined without a separator, so slashes come only from the alphabet and pieces
    // also fuse into names such as "a.." or "..git".
    for (int k = 0; k < parts; ++k) path += alphabet[rng() % std::size(alphabet)];
    auto place = check_tree_path(dest, path);
    if (!place) continue;
    // weakly_canonical resolves what exists and normalises the rest, as the kernel would walk it.
    const std::string real = fs::weakly_canonical(*place).string();
    // The first alternative admits a path that resolves to the destination folder itself, which
    // lacks the trailing slash of real_dest.
    EXPECT_TRUE(real + "/" == real_dest || real.starts_with(real_dest)) << path << " -> " << real;
  }
}

TEST(PrReviewDiff, ALsTreeRecordGivesItsEntry) {
  // The path starts after the first tab and runs to the end, so later tabs and spaces belong to
  // the name. The size column is padded with spaces, which must not count as empty fields.
  auto e = parse_ls_tree_line("100644 blob 0123abcd     42\tdir/a b\tc.txt");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->mode, "100644");
  EXPECT_EQ(e->object_id, "0123abcd");
  EXPECT_EQ(e->size, 42u);
  EXPECT_EQ(e->path, "dir/a b\tc.txt");
  auto sub = parse_ls_tree_line("160000 commit 89ab -\tvendor/lib");
  ASSERT_TRUE(sub);
  // Git prints "-" for the size of a submodule entry. That becomes an absent size, not 0, so it
  // cannot be mistaken for an empty file.
  EXPECT_FALSE(sub->size);
  EXPECT_FALSE(parse_ls_tree_line("100644 blob 0123 42 no tab"));
  EXPECT_FALSE(parse_ls_tree_line("100644\tx"));
  EXPECT_EQ(parse_ls_tree_output(std::string("100644 blob 1 1\ta\0\0100644 blob 2 2\tb\0", 34)).size(), 2u);
}

// A head commit built object by object, with entries no working tree could hold.
struct HostileRepo {
  fs::path repo;
  // Commit whose tree holds "../x" and "a/.Git/hooks/x" beside the ordinary entries.
  std::string head;
  std::string clean;  // the same tree without the paths git archive itself refuses
};

// Builds the trees from the leaves up, because a tree entry needs the id of its child. The objects
// go straight into the object store, since neither the index nor a checkout would take names like
// "..".
HostileRepo hostile_repo(const test::TempDir& dir) {
  const fs::path repo = new_repo(dir);
  const std::string r = "cd " + q(repo) + " && ";
  auto blob = [&](const std::string& make) {
    std::string id = sh(r + make + " | git hash-object -w --stdin");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  };
  const std::string small = blob("printf 'hello\\n'");
  // Exactly 1048576 bytes, the limit the export test passes; the next blob is one byte longer.
  // Together they show that the limit itself is still allowed.
  const std::string exact = blob("head -c 1048576 /dev/zero");
  const std::string over = blob("head -c 1048577 /dev/zero");
  // Git stores a symbolic link as a blob holding the target path; mode 120000 in the tree entry is
  // what makes it a link.
  const std::string link = blob("printf 'target'");
  auto tree = [&](const std::string& entries) {
    // The entries serve as the shell printf's format, so \t and \n are expanded there and a name
    // must not hold a percent sign. mktree sorts the entries itself, so their order in the text is
    // free.
    std::string id = sh(r + "printf '" + entries + "' | git mktree --missing");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  };
  const std::string hooks = tree("100644 blob " + small + "\\tx\\n");
  const std::string dotgit = tree("040000 tree " + hooks + "\\thooks\\n");
  const std::string a = tree("040000 tree " + dotgit + "\\t.Git\\n100644 blob " + small + "\\tinside.txt\\n");
  const std::string a_clean = tree("100644 blob " + small + "\\tinside.txt\\n");
  const std::string common = "100644 blob " + small + "\\tREADME\\n100755 blob " + small + "\\trun.sh\\n100644 blob " + exact +
                             "\\texact.bin\\n100644 blob " + over + "\\tover.bin\\n120000 blob " + link +
                             "\\tlink\\n160000 commit 0123456789abcdef0123456789abcdef01234567\\tvendor\\n";
  // The hooks tree is used twice: under "a/.Git/hooks" and here again as "..", which yields the
  // path "../x".
  const std::string root = tree(common + "040000 tree " + a + "\\ta\\n040000 tree " + hooks + "\\t..\\n");
  const std::string clean_root = tree(common + "040000 tree " + a_clean + "\\ta\\n");
  auto commit = [&](const std::string& t) {
    std::string id = sh(r + "git commit-tree " + t + " -m hostile");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  };
  return {repo, commit(root), commit(clean_root)};
}

TEST(PrReviewExport, AHostileCommitWritesOnlyWhatStaysInTheTree) {
  test::TempDir dir;
  const HostileRepo h = hostile_repo(dir);
  // The destination lies two levels below the temporary folder, so an escaping "../x" would land
  // in "work/x", still inside the folder and where the last check looks for it.
  const fs::path dest = dir / "work" / "tree";
  auto exp = export_git_tree(h.repo, h.head, dest, 1048576);
  ASSERT_TRUE(exp) << exp.error().message;
  std::map<std::string, std::string> skipped;
  for (const auto& s : exp->skipped) skipped[s.path] = s.reason;
  // The whole map is compared, so an extra skipped entry fails as well. Sizes are cut to whole
  // kilobytes: 1048577 / 1024 gives 1024, which is why both numbers in the over.bin text agree.
  EXPECT_EQ(skipped, (std::map<std::string, std::string>{
                         {"../x", "leaves the tree"},
                         {"a/.Git/hooks/x", "inside a .git folder"},
                         {"link", "a symbolic link (links are not followed)"},
                         {"over.bin", "larger than 1024 KB (1024 KB)"},
                         {"vendor", "a submodule (its content is another repository)"},
                     }));
  // git's own list of the tree's files (git archive refuses the hostile paths outright, so it
  // lists the commit without them), less what was skipped, is what was written.
  std::set<std::string> archived;
  // tar lists folders with a trailing slash, and those lines are left out below. link and over.bin
  // are in the archive but not in the export, so they are removed through the skipped map.
  std::istringstream tar(sh("cd " + q(h.repo) + " && git archive --format=tar " + h.clean + " | tar -t"));
  for (std::string line; std::getline(tar, line);)
    if (!line.empty() && line.back() != '/' && !skipped.contains(line)) archived.insert(line);
  std::set<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator(dest))
    if (e.is_regular_file()) written.insert(fs::relative(e.path(), dest).string());
  EXPECT_EQ(written, archived);
  // The literal set keeps the comparison above from passing with two empty lists, as would happen
  // if the archive command failed and nothing was written.
  EXPECT_EQ(written, (std::set<std::string>{"README", "run.sh", "a/inside.txt", "exact.bin"}));
  EXPECT_EQ(exp->files_written, 4u);
  // Three files hold the six bytes of "hello\n" and exact.bin holds 1048576, together 1048594.
  EXPECT_EQ(exp->bytes_written, 6u * 3 + 1048576);
  EXPECT_EQ(slurp(dest / "README"), "hello\n");
  EXPECT_FALSE(fs::exists(dir / "work" / "x"));
}

TEST(PrReviewExport, SizesAreShownInWholeKilobytesAndAnExistingNameIsSkipped) {
  test::TempDir dir;
  const fs::path repo = new_repo(dir);
  sh("cd " + q(repo) + " && head -c 3000000 /dev/zero > big.bin && printf 'a\\n' > README && printf 'b\\n' > keep");
  const std::string head = commit_all(repo, "sizes");
  const fs::path dest = dir / "tree";
  write(dest / "README", "already here\n");  // as a volume that folds case would meet "readme"
  auto exp = export_git_tree(repo, head, dest, 1048576);
  ASSERT_TRUE(exp) << exp.error().message;
  // The listing's refusals come first, then what could not be created.
  ASSERT_EQ(exp->skipped.size(), 2u);
  // In git's order README comes before big.bin, so this order shows that entries are refused from
  // the listing before any file is created. 3000000 / 1024 is 2929.7, shown as 2929.
  EXPECT_EQ(exp->skipped[0].path, "big.bin");
  EXPECT_EQ(exp->skipped[0].reason, "larger than 1024 KB (2929 KB)");
  EXPECT_EQ(exp->skipped[1].path, "README");
  EXPECT_EQ(exp->skipped[1].reason, "meets another path of the same name");
  // The file that was there first keeps its content, and the clash does not stop the files after
  // it.
  EXPECT_EQ(slurp(dest / "README"), "already here\n");
  EXPECT_EQ(slurp(dest / "keep"), "b\n");
}

TEST(PrReviewExport, ATreeWithNothingToWriteStartsNoCatFile) {
  test::TempDir dir;
  const fs::path repo = new_repo(dir);
  const std::string head = commit_all(repo, "empty");
  auto exp = export_git_tree(repo, head, dir / "tree", 1048576);
  ASSERT_TRUE(exp) << exp.error().message;
  EXPECT_EQ(exp->files_written, 0u);
  EXPECT_TRUE(exp->skipped.empty());
  // The destination folder is made even when no file goes into it, so a caller can rely on it
  // after success.
  EXPECT_TRUE(fs::is_directory(dir / "tree"));
}

// A git early on PATH whose cat-file answers wrongly; everything else goes to the real git.
TEST(PrReviewExport, EachCatFileFaultHasItsTextAndLeavesNoChild) {
  test::TempDir dir;
  const fs::path repo = new_repo(dir);
  write(repo / "f.txt", "twelve bytes");
  const std::string head = commit_all(repo, "one");
  const std::string real_git = [] {
    std::string g = sh("command -v git");
    while (!g.empty() && g.back() == '\n') g.pop_back();
    return g;
  }();
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const std::string id = [&] {
    std::string v = sh("cd " + q(repo) + " && git rev-parse HEAD:f.txt");
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }();
  // f.txt is 12 bytes long. The first answer announces 12 and delivers 5, the second gives the
  // wrong object type, the third says nothing at all. In the second, exec lets sleep take over the
  // script's process, so killing that process leaves no sleep behind.
  const struct {
    const char* answer;  // what cat-file --batch prints
    std::string expected;
  } cases[] = {
      {"printf '%s blob 12\\nshort' \"$id\"; exit 0", "git cat-file cut " + id + " short"},
      // Still running when the export gives up: it must be killed, not waited out.
      {"printf '%s tree 12\\n' \"$id\"; exec sleep 30", "git cat-file answered `" + id + " tree 12` for " + id},
      {"exit 0", "git cat-file stopped before " + id},
  };
  const char* old_path = std::getenv("PATH");
  for (const auto& c : cases) {
    // The script looks for --batch among its arguments and gives the wrong answer only then; other
    // calls, such as the listing the export needs first, fall through to the real git with their
    // arguments unchanged.
    std::ofstream(bin / "git") << "#!/bin/sh\nid=" << id << "\nfor a in \"$@\"; do\n  if [ \"$a\" = --batch ]; then cat >/dev/null & "
                               << c.answer << "; fi\ndone\nexec " << real_git << " \"$@\"\n";
    // Without the execute bit the PATH search would pass over this file and the real git would
    // answer.
    fs::permissions(bin / "git", fs::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":" + (old_path ? old_path : "/usr/bin:/bin")).c_str(), 1);
    // The index of the case goes into the folder name, so no case meets files left by an earlier
    // one.
    auto exp = export_git_tree(repo, head, dir / ("tree-" + std::to_string(&c - cases)), 1048576);
    ::setenv("PATH", old_path ? old_path : "/usr/bin:/bin", 1);
    // This check can leave the test early, so PATH is put back before it and later tests do not
    // run the scripted git.
    ASSERT_FALSE(exp) << c.answer;
    EXPECT_EQ(exp.error().message, c.expected);
    // Exited but unreaped children count too, so the export must both end its child and wait for
    // it before returning the error.
    EXPECT_EQ(children_of_this_process(), 0) << "a child outlived the export";
  }
}

TEST(PrReviewDiff, ABlobOfACommitIsReadTrimmedAndCut) {
  test::TempDir dir;
  const fs::path repo = new_repo(dir);
  write(repo / "DRAV.md", "\n  Use tabs.  \n\n");
  // 12 characters in 14 bytes. With a limit of 11 the cut falls between the two é, leaving 1
  // character to report; a limit in bytes would split the first é in half.
  write(repo / "LONG.md", std::string(10, 'x') + "\u00e9\u00e9");
  write(repo / "BLANK.md", "  \n");
  const std::string head = commit_all(repo, "docs");
  EXPECT_EQ(read_git_blob(repo, head, "DRAV.md", 8000), "Use tabs.");
  EXPECT_EQ(read_git_blob(repo, head, "LONG.md", 11),
            std::string(10, 'x') + "\u00e9\n\u2026 [the rest of this file, 1 more characters, was not included]");
  // A file that is blank after trimming gives the same empty result as a missing one, so callers
  // need no separate check for empty text.
  EXPECT_EQ(read_git_blob(repo, head, "BLANK.md", 8000), std::nullopt);
  EXPECT_EQ(read_git_blob(repo, head, "MISSING.md", 8000), std::nullopt);
}

}  // namespace
}  // namespace drav::pr_review
