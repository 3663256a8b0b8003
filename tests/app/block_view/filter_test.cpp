/*
 * Checks which output lines a block filter keeps, which byte ranges it highlights and how many
 * lines it counts. build_filter_regex may yield no pattern, so the matching functions take it as a
 * pointer that can be null. Tables cover literal, pattern and case-sensitive filters, and the
 * counts are also compared with grep on a corpus file.
 */
#include "block_view/filter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "drav/platform/child_commands.h"
#include "support/test_dirs.h"

namespace drav::block_view {
namespace {

struct Case {
  const char* name;
  BlockFilter filter;
  std::vector<std::string> lines;
  std::vector<std::string> kept;
};

class BlockFilterMatching : public ::testing::TestWithParam<Case> {};

TEST_P(BlockFilterMatching, KeepsExactlyTheMatchingLines) {
  const Case& c = GetParam();
  auto pattern = build_filter_regex(c.filter);
  std::vector<std::string> kept;
  // A null pattern alone does not settle the result, so the filter is passed too: empty text keeps
  // every line, while the invalid "(" keeps none.
  for (const auto& l : c.lines)
    if (line_matches_filter(l, c.filter, pattern ? &*pattern : nullptr)) kept.push_back(l);
  EXPECT_EQ(kept, c.kept);
}

const std::vector<std::string> kMixed = {"error: x", "Err", "ok", "ERROR here", "abc", "a.c"};

// Ignoring case means comparing lower-cased text: "STRASSE" becomes "strasse", which misses
// "Straße" because ß stays as it is. "()" matches the empty string in every line and so keeps them
// all. "^e" without case matching keeps "Err" but not "xe", since the anchor still applies.
INSTANTIATE_TEST_SUITE_P(
    BlockFilter, BlockFilterMatching,
    ::testing::Values(
        Case{"err_any_case", {"ERR", false, false}, kMixed, {"error: x", "Err", "ERROR here"}},
        Case{"err_match_case", {"ERR", false, true}, kMixed, {"ERROR here"}},
        Case{"dot_is_literal", {"a.c", false, false}, kMixed, {"a.c"}},
        Case{"dot_as_regex", {"a.c", true, false}, kMixed, {"abc", "a.c"}},
        Case{"open_paren_invalid", {"(", true, false}, kMixed, {}},
        Case{"empty_group_matches_all", {"()", true, false}, kMixed, kMixed},
        Case{"empty_regex_text_filters_nothing", {"", true, true}, kMixed, kMixed},
        Case{"empty_text_filters_nothing", {"", false, false}, kMixed, kMixed},
        Case{"full_lower_casing", {"STRASSE", false, false}, {"Straße", "strasse"}, {"strasse"}},
        Case{"unicode_lower", {"ÉTÉ", false, false}, {"un été", "ete"}, {"un été"}},
        Case{"regex_caseless_unless_aa", {"^e", true, false}, {"Err", "xe"}, {"Err"}},
        Case{"regex_case_with_aa", {"^e", true, true}, {"Err", "ex"}, {"ex"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct HighlightCase {
  const char* name;
  BlockFilter filter;
  std::string line;
  // Half-open byte offsets, not characters: é takes two bytes, so the x in "éx" is {2, 3}.
  std::vector<ByteRange> ranges;
};

class BlockFilterHighlights : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(BlockFilterHighlights, NonOverlappingLeftToRight) {
  const auto& c = GetParam();
  auto pattern = build_filter_regex(c.filter);
  EXPECT_EQ(filter_highlights(c.line, c.filter, pattern ? &*pattern : nullptr), c.ranges);
}

// The search resumes where the last match ended, so "aa" in "aaaa" gives {0, 2} and {2, 4} but not
// {1, 3}.
INSTANTIATE_TEST_SUITE_P(
    BlockFilter, BlockFilterHighlights,
    ::testing::Values(
        HighlightCase{"case_sensitive_aa", {"aa", false, true}, "aaaa", {{0, 2}, {2, 4}}},
        HighlightCase{"caseless_err", {"ERR", false, false}, "error: Err", {{0, 3}, {7, 10}}},
        HighlightCase{"literal_escaped", {"a.c", false, false}, "abc a.c", {{4, 7}}},
        HighlightCase{"regex_matches", {"[0-9]+", true, false}, "a1 b22", {{1, 2}, {4, 6}}},
        // An empty match steps one whole character and is never reported.
        HighlightCase{"empty_matches_end", {"x*", true, false}, "éx", {{2, 3}}},
        HighlightCase{"invalid_regex_none", {"(", true, false}, "(((", {}},
        HighlightCase{"empty_text_none", {"", false, false}, "abc", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockFilter, CountUsesCachedLinesOrRawOutput) {
  shell::CommandBlock b;
  b.output = "\x1b[31merror\x1b[0m one\nfine\nERROR two\n";
  BlockFilter f{"error", false, false, false};
  // No parsed lines are set yet, so this count comes from the raw output with its colour escapes;
  // the next one must agree using b.lines.
  EXPECT_EQ(count_filter_matches(b, f), 2u);
  b.lines = shell::ansi_to_styled_lines(b.output);
  EXPECT_EQ(count_filter_matches(b, f), 2u);
  // The count equals the lines the filtered list would show.
  EXPECT_EQ(filtered_line_indices(*b.lines, f), (std::vector<std::size_t>{0, 2}));
  BlockFilter all{"", false, false, false};
  EXPECT_EQ(count_filter_matches(b, all), b.lines->size());
  EXPECT_EQ(count_filter_matches(b, BlockFilter{"(", true, false, false}), 0u);
}

TEST(BlockFilter, CatastrophicPatternCountsAsNoMatch) {
  // The x after the end anchor can never match, yet the nested repeats can split forty letters
  // into runs in 2^39 ways, which a backtracking matcher may try in turn. The pattern compiles, so
  // the failure has to be handled while matching.
  std::string line(40, 'a');
  line += "!";
  BlockFilter f{"(a+)+$x", true, true, false};
  auto pattern = build_filter_regex(f);
  ASSERT_TRUE(pattern.has_value());
  EXPECT_FALSE(line_matches_filter(line, f, &*pattern));
  EXPECT_TRUE(filter_highlights(line, f, &*pattern).empty());
}

// GNU grep is an independent oracle for the counts.
std::size_t grep_count(const std::vector<std::string>& flags, const std::string& text,
                       const std::filesystem::path& file) {
  // With -c grep prints the number of matching lines, not of matches, which is also what
  // count_filter_matches returns.
  auto cmd = platform::scrubbed_command("grep");
  cmd.arg("-c");
  for (const auto& f : flags) cmd.arg(f);
  cmd.arg("-e").arg(text).arg(file.string());
  auto out = cmd.output();
  EXPECT_TRUE(out.has_value());
  if (!out) return 0;
  // grep exits with status 1 when no line matches but still prints 0, so the count is read from
  // the output and the status is not checked.
  return std::stoul(out->stdout_text.empty() ? "0" : out->stdout_text);
}

TEST(BlockFilter, CountsAgreeWithGrepOnCorpus) {
  const std::filesystem::path corpus =
      std::filesystem::path(DRAV_SOURCE_DIR) / "tests/fixtures/blocks/filter-corpus.txt";
  std::ifstream in(corpus);
  ASSERT_TRUE(in.good()) << corpus;
  std::stringstream ss;
  ss << in.rdbuf();
  shell::CommandBlock block;
  block.output = ss.str();
  const std::vector<std::string> texts = {"error", "ERROR", "Warn", "a.c", "[0-9]+", "^\\s",
                                          "fail(ed)?", "x", "::", "\\bid\\b", "q"};
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    // -F takes the text literally, -P as a Perl-compatible pattern, and -i ignores case, so "a.c"
    // is tried both with a plain dot and with a wildcard.
    EXPECT_EQ(count_filter_matches(block, {t, false, true, false}), grep_count({"-F"}, t, corpus));
    EXPECT_EQ(count_filter_matches(block, {t, false, false, false}),
              grep_count({"-F", "-i"}, t, corpus));
    EXPECT_EQ(count_filter_matches(block, {t, true, true, false}), grep_count({"-P"}, t, corpus));
    EXPECT_EQ(count_filter_matches(block, {t, true, false, false}),
              grep_count({"-P", "-i"}, t, corpus));
  }
}

}  // namespace
}  // namespace drav::block_view
