// The inline run scanner of plan blocks: runs as (text, flags) for the edge cases, and the
// cover rule on marker soup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/ui/plan_editor/plan_inline.h"

namespace {

using namespace drav::agent;

// Holds a copied string rather than offsets, so a failed comparison shows the text of the run; the
// defaulted equality checks text and flags together.
struct Piece {
  std::string text;
  std::uint8_t flags;
  bool operator==(const Piece&) const = default;
};

std::vector<Piece> pieces(std::string_view text, bool plain = false) {
  std::vector<Piece> out;
  // Run bounds are half-open byte offsets into the scanned text, hence the length r.end - r.begin.
  for (const PlanRun& r : scan_plan_inline(text, plain))
    out.push_back(Piece{std::string(text.substr(r.begin, r.end - r.begin)), r.flags});
  return out;
}

constexpr std::uint8_t M = kRunMarker, B = kRunBold, I = kRunItalic, S = kRunStrike, U = kRunUnderline,
                       C = kRunCode, L = kRunLink;

TEST(PlanInline, Runs) {
  struct Case {
    const char* text;
    std::vector<Piece> runs;
  };
  // Markers without a partner stay text with flags 0. Neighbouring markers merge into one run:
  // "**_both_**" gives "**_", "both" with B | I, then "_**". Nothing inside backquotes is scanned
  // further.
  const std::vector<Case> cases = {
      {"a **b** c", {{"a ", 0}, {"**", M}, {"b", B}, {"**", M}, {" c", 0}}},
      {"**open only", {{"**open only", 0}}},
      {"snake_case_name", {{"snake_case_name", 0}}},
      {"an _word_ here", {{"an ", 0}, {"_", M}, {"word", I}, {"_", M}, {" here", 0}}},
      {"\\*lit\\*", {{"\\", M}, {"*lit", 0}, {"\\", M}, {"*", 0}}},
      {"see [docs](http://x/y) now", {{"see ", 0}, {"[", M}, {"docs", L}, {"](http://x/y)", M}, {" now", 0}}},
      {"[a\nb](c)", {{"[a\nb](c)", 0}}},
      {"x `co*de*` y", {{"x ", 0}, {"`", M}, {"co*de*", C}, {"`", M}, {" y", 0}}},
      {"~~gone~~", {{"~~", M}, {"gone", S}, {"~~", M}}},
      {"<u>under</u>", {{"<u>", M}, {"under", U}, {"</u>", M}}},
      {"* not italic*", {{"* not italic*", 0}}},
      {"**_both_**", {{"**_", M}, {"both", B | I}, {"_**", M}}},
      {"[**bold link**](u)", {{"[**", M}, {"bold link", L | B}, {"**](u)", M}}},
      {"a ` b", {{"a ` b", 0}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(pieces(c.text), c.runs) << c.text;
  // In plain mode the same markers yield a single run with flags 0.
  EXPECT_EQ(pieces("**x** `y`", true), (std::vector<Piece>{{"**x** `y`", 0}}));
}

TEST(PlanInline, EveryByteInOneRunOnMarkerSoup) {
  std::string soup;
  while (soup.size() < 50000) soup += "*a _b ~~c `d [e](f) \\* é **g <u>h ";
  const auto runs = scan_plan_inline(soup);
  // Must be an ASSERT, as front() and back() need at least one run.
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front().begin, 0u);
  EXPECT_EQ(runs.back().end, soup.size());
  // With the two end checks above, non-empty runs that each start where the last ended put every
  // byte in exactly one run. Differing neighbour flags mean that equal runs were merged.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ASSERT_LT(runs[i].begin, runs[i].end);
    if (i > 0) {
      ASSERT_EQ(runs[i].begin, runs[i - 1].end);
      ASSERT_NE(runs[i].flags, runs[i - 1].flags);
    }
  }
}

}  // namespace
