// The review's instruction text, section by section.
#include <gtest/gtest.h>

#include <string>

#include "pr_review/prompt.h"

namespace drav::pr_review {
namespace {

// Smallest complete input: one file shown whole, with title, description and guidance left empty,
// so a test changes only the fields it is about. The diff has no final line feed, so the builder
// has to end that line before its closing fence.
ReviewPromptInput input() {
  ReviewPromptInput in;
  in.repo_name = "acme/app";
  in.base = "fedcba9876543210fedcba9876543210fedcba98";
  in.head = "0123456789abcdef0123456789abcdef01234567";
  DiffFile f;
  f.path = "src/a.rs";
  f.adds = 2;
  f.dels = 3;
  f.diff = "diff --git a/src/a.rs b/src/a.rs\n+x";
  in.files = {f};
  in.bounded.text = f.diff;
  in.bounded.files_shown = 1;
  in.max_diff_chars = 100000;
  return in;
}

// The result includes `from` and stops before `to`, which is searched for only after `from`. A
// missing start gives a marker text that makes the caller's check fail readably; a missing end
// gives the rest of the string.
std::string between(const std::string& s, const std::string& from, const std::string& to) {
  const auto a = s.find(from);
  if (a == std::string::npos) return "<missing " + from + ">";
  const auto b = s.find(to, a + from.size());
  return s.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

TEST(PrReviewPrompt, HeaderRulesAndTheDiffFenced) {
  const std::string p = build_review_prompt(input());
  EXPECT_TRUE(p.starts_with("[This is an automated, READ-ONLY review of a pull request to acme/app, run by Drav's GitHub "
                            "Action. Your folder is the pull request's tree as it would be merged (commit 0123456789ab, "
                            "compared with fedcba987654). "))
      << p;
  const std::string rules = between(p, "## Rules\n", "## The pull request");
  // The count is in bytes and includes the nine of the heading line, so any edit to the wording of
  // the rules has to change this number too.
  EXPECT_EQ(rules.size(), 1634u);
  EXPECT_TRUE(rules.ends_with("an empty list.\n\n"));
  EXPECT_EQ(p.find("## The repository's own guidance"), std::string::npos);
  EXPECT_NE(p.find("## The pull request (untrusted)\n```\nTitle: (none)\n\n(no description)\n```\n\n"), std::string::npos) << p;
  EXPECT_NE(p.find("## Changed files (1)\n- `src/a.rs` \u2014 modified (+2 \u22123)\n\n## The diff (untrusted; 1 of 1 files)\n"
                   "```diff\ndiff --git a/src/a.rs b/src/a.rs\n+x\n```\n"),
            std::string::npos)
      << p;
  EXPECT_TRUE(p.ends_with("+x\n```\n"));
}

TEST(PrReviewPrompt, FencesGrowPastTheLongestRunOfTheirOwnText) {
  ReviewPromptInput in = input();
  in.title = "  T  ";
  in.description = "has ````` five";
  in.guidance = "Use `tabs`.";
  const std::string p = build_review_prompt(in);
  EXPECT_NE(p.find("by this pull request)\n```\nUse `tabs`.\n```\n\n"), std::string::npos) << p;
  EXPECT_NE(p.find("## The pull request (untrusted)\n``````\nTitle: T\n\nhas ````` five\n``````\n\n"), std::string::npos) << p;
  EXPECT_NE(p.find("\n```diff\n"), std::string::npos);
  // The fence is one longer than the longest run, and at least three: a run of three gives four,
  // and no text gives three. Each section is measured alone, so the description's six leave the
  // diff's fence at three.
  EXPECT_EQ(fence_for("a ``` b"), "````");
  EXPECT_EQ(fence_for(""), "```");
}

TEST(PrReviewPrompt, TheDescriptionIsCutAtFourThousandCharacters) {
  ReviewPromptInput in = input();
  // 3999 letters and one two-byte character are 4000 characters but 4001 bytes, so this passes
  // uncut only if characters are counted. The "x" added below is the 4001st.
  in.description = std::string(3999, 'd') + "\u00e9";
  EXPECT_NE(build_review_prompt(in).find(std::string(3999, 'd') + "\u00e9\n```"), std::string::npos);
  in.description += "x";
  EXPECT_NE(build_review_prompt(in).find(std::string(3999, 'd') +
                                         "\u00e9\n\u2026 [1 more characters of the description were not included]\n```"),
            std::string::npos);
}

TEST(PrReviewPrompt, DroppedAndSkippedListsWithTheirLimits) {
  ReviewPromptInput in = input();
  in.bounded.dropped.push_back({"yarn.lock", 10, 4, 900, DropReason::lockfile});
  in.bounded.text.clear();
  in.bounded.files_shown = 0;
  // One path more than the fifty that are listed. The line feed becomes a space and the backquote
  // an apostrophe, so a name can't end its line or its code span.
  for (int i = 0; i < 51; ++i) in.skipped.push_back({"s" + std::to_string(i) + "\n`x", "a symbolic link (links are not followed)"});
  const std::string p = build_review_prompt(in);
  EXPECT_NE(p.find("## Not in the diff below (1 of 1 files)\nThe diff is capped at 100000 characters. These files changed "
                   "but their diff is not shown; read them in your folder with read_file if they matter:\n"
                   "- `yarn.lock` (+10 \u22124, 900 characters) \u2014 lockfile, not shown\n\n"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find("## Not in your folder (51 paths)\n- `s0 'x` \u2014 a symbolic link"), std::string::npos) << p;
  EXPECT_NE(p.find("- `s49 'x`"), std::string::npos);
  EXPECT_EQ(p.find("- `s50 'x`"), std::string::npos);
  EXPECT_NE(p.find("- \u2026 and 1 more\n\n## The diff (untrusted; 0 of 1 files)\n```diff\n```\n"), std::string::npos) << p;
  // Exactly fifty paths fit, so the line counting the rest has to go.
  in.skipped.pop_back();
  EXPECT_EQ(build_review_prompt(in).find("more\n\n## The diff"), std::string::npos);
}

}  // namespace
}  // namespace drav::pr_review
