/*
 * Feeds hand-written diff text to the parser, with no repository involved, and compares the files,
 * hunks and line numbers it returns. Context and added lines are numbered on the new side, removed
 * lines on the old side. A malformed hunk header is passed over without an error, and storage
 * stops at 400 lines while the counts go on.
 */
#include <gtest/gtest.h>

#include "review/diff.h"

namespace drav::review {
namespace {

using K = DiffLineKind;

TEST(ReviewDiffParse, HunkLinesTakeTheirNumbersFromTheHeader) {
  const std::string diff =
      "diff --git a/src/x.rs b/src/x.rs\n"
      "index 1..2 100644\n"
      "--- a/src/x.rs\n"
      "+++ b/src/x.rs\n"
      "@@ -10,3 +10,4 @@ fn main() {\n"
      " keep\r\n"
      "-old\n"
      "+new\n"
      "+extra\n"
      "\n"
      "\\ No newline at end of file\n"
      "@@ -40 +41 @@\n"
      "-x\n";
  const auto files = parse_review_diff(diff);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path, "src/x.rs");
  ASSERT_EQ(files[0].hunks.size(), 2u);
  EXPECT_EQ(files[0].hunks[0].lines, (std::vector<DiffLine>{{"keep", 10, K::Context},
                                                            {"old", 11, K::Removed},
                                                            {"new", 11, K::Added},
                                                            {"extra", 12, K::Added},
                                                            {"", 13, K::Context}}));
  EXPECT_EQ(files[0].hunks[1].lines, (std::vector<DiffLine>{{"x", 40, K::Removed}}));
  EXPECT_EQ(files[0].added, 2u);
  EXPECT_EQ(files[0].removed, 2u);
  EXPECT_FALSE(files[0].truncated);
}

TEST(ReviewDiffParse, BadHeadersAndPathsFollowTheirRules) {
  struct Case {
    const char* name;
    std::string diff;
    std::vector<std::string> paths;
    // Hunk counts stand in the same order as the paths, one for each file.
    std::vector<std::size_t> hunks;
  };
  // A rejected header opens no hunk, so with none open before it the following line is stored
  // nowhere. 4294967296 is 2^32, one more than 32 bits can hold.
  const std::vector<Case> cases = {
      {"not a diff", "hello\nworld\n", {}, {}},
      {"hunk before any file", "@@ -1 +1 @@\n+x\n", {}, {}},
      {"no hunk: binary notice", "diff --git a/p.png b/p.png\nBinary files differ\n", {"p.png"}, {0}},
      {"no b/ keeps the rest", "diff --git weird name\n@@ -1 +1 @@\n+x\n", {"weird name"}, {1}},
      {"quoted name decoded", "diff --git \"a/t\\tx\" \"b/t\\tx\"\n@@ -1 +1 @@\n+x\n", {"t\tx"}, {1}},
      {"old range not a number", "diff --git a/f b/f\n@@ -1 +1 @@\n+a\n@@ -x,1 +5 @@\n+b\n", {"f"}, {1}},
      {"too few pieces", "diff --git a/f b/f\n@@ -1\n+a\n", {"f"}, {0}},
      {"number over 32 bits", "diff --git a/f b/f\n@@ -4294967296 +1 @@\n+a\n", {"f"}, {0}},
      {"two files", "diff --git a/a b/a\n@@ -1 +1 @@\n+1\ndiff --git a/b b/b\n@@ -0,0 +1 @@\n+2\n", {"a", "b"}, {1, 1}},
  };
  for (const auto& c : cases) {
    const auto files = parse_review_diff(c.diff);
    std::vector<std::string> paths;
    std::vector<std::size_t> hunks;
    for (const auto& f : files) {
      paths.push_back(f.path);
      hunks.push_back(f.hunks.size());
    }
    EXPECT_EQ(paths, c.paths) << c.name;
    EXPECT_EQ(hunks, c.hunks) << c.name;
  }
}

TEST(ReviewDiffParse, AnIgnoredHeaderLeavesTheLinesInThePreviousHunk) {
  const auto files = parse_review_diff("diff --git a/f b/f\n@@ -1 +7 @@\n+a\n@@ -x +1 @@\n+b\n");
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(files[0].hunks.size(), 1u);
  // The bad header does not reset the numbering either: "a" is 7 from the first header, so "b"
  // goes on with 8.
  EXPECT_EQ(files[0].hunks[0].lines, (std::vector<DiffLine>{{"a", 7, K::Added}, {"b", 8, K::Added}}));
}

TEST(ReviewDiffParse, ANewFilesFirstAddedLineIsNumberOne) {
  const auto files = parse_review_diff("diff --git a/n b/n\nnew file mode 100644\n@@ -0,0 +1,2 @@\n+one\n+two\n");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].hunks[0].lines, (std::vector<DiffLine>{{"one", 1, K::Added}, {"two", 2, K::Added}}));
}

TEST(ReviewDiffParse, AfterFourHundredLinesOnlyCountsGrow) {
  std::string diff = "diff --git a/f b/f\n@@ -1,300 +1,300 @@\n";
  for (int i = 0; i < 300; ++i) diff += "-o\n+n\n";
  // This context line comes after the cap, so it is not stored, and it raises neither count.
  diff += "@@ -900 +900 @@\n context\n";
  const auto files = parse_review_diff(diff);
  ASSERT_EQ(files.size(), 1u);
  const ChangedFile& f = files[0];
  EXPECT_EQ(f.added, 300u);
  EXPECT_EQ(f.removed, 300u);
  EXPECT_TRUE(f.truncated);
  // The header after the cap still opens a hunk, which stays empty.
  ASSERT_EQ(f.hunks.size(), 2u);
  EXPECT_EQ(f.hunks[0].lines.size(), 400u);
  EXPECT_TRUE(f.hunks[1].lines.empty());
  // Removals and additions alternate, so 400 stored lines are 200 pairs, and the last one kept is
  // the 200th addition.
  EXPECT_EQ(f.hunks[0].lines[399], (DiffLine{"n", 200, K::Added}));
}

}  // namespace
}  // namespace drav::review
