// Front matter of skill and prompt files, case by case from the format's rules.
#include <gtest/gtest.h>

#include <string>

#include "library/frontmatter.h"

namespace drav::library {
namespace {

// A compact picture of a parsed value: "text", [a, b], {k: v, ...}.
std::string show(const FrontMatterValue& v);
// Entries are printed in stored order, so a changed order fails the comparison too. Keys get no
// quotes of their own: the row with the quoted key "a: b" therefore expects {a: b: "c"}.
std::string show(const std::vector<FrontMatterEntry>& entries) {
  std::string s = "{";
  for (std::size_t i = 0; i < entries.size(); ++i) s += (i ? ", " : "") + entries[i].first + ": " + show(entries[i].second);
  return s + "}";
}
// Calls itself for list items and the overload above for maps, so nesting of any depth comes out
// as one line. The last return dereferences map() without a test and so relies on a value being
// text, a list or a map.
std::string show(const FrontMatterValue& v) {
  // Text is not escaped: the unclosed scalar "open keeps its quote mark and shows as ""open".
  if (const std::string* t = v.text()) return "\"" + *t + "\"";
  if (const auto* l = v.list()) {
    std::string s = "[";
    for (std::size_t i = 0; i < l->items.size(); ++i) s += (i ? ", " : "") + show(l->items[i]);
    return s + "]";
  }
  return show(v.map()->entries);
}

// One row of the table below. Where has is false, fm is "{}" and body holds the text with any
// leading blanks gone: "  ---  \nname: x" comes back starting at the dashes.
struct Case {
  const char* what;
  std::string text;
  bool has;
  std::string fm;    // show() of the front matter
  std::string body;  // the body slice
};

// Rows whose fence is not accepted must lose nothing: the opening dashes stay in the body. In
// accepted rows the blank lines right after the closing fence go, while the body's own line ends
// stay, as "body\r\n" shows.
TEST(FrontMatter, CasesOfTheFormat) {
  const Case cases[] = {
      {"bom and blank lines before the fence", "\xEF\xBB\xBF\n\n---\nname: x\n---\nbody", true, "{name: \"x\"}", "body"},
      {"three dashes and a space", "  ---  \nname: x\n---\nb", false, "{}", "---  \nname: x\n---\nb"},
      {"only three dashes", "---", false, "{}", "---"},
      {"four dashes", "----\nname: x\n---\nb", false, "{}", "----\nname: x\n---\nb"},
      {"closed by three dots", "---\nname: x\n...\nb", true, "{name: \"x\"}", "b"},
      {"closing line with a trailing space", "---\nname: x\n--- \nb\n", false, "{}", "---\nname: x\n--- \nb\n"},
      {"crlf, blank lines after the fence", "---\r\nname: x\r\nd: y\r\n---\r\n\r\n\r\nbody\r\n", true,
       "{name: \"x\", d: \"y\"}", "body\r\n"},
      {"a key twice moves to the end", "---\na: 1\nb: 2\na: 3\n---\n", true, "{b: \"2\", a: \"3\"}", ""},
      {"bare colon is no key; trailing colon takes children", "---\na:b\nc:\n  d: e\n---\n", true, "{c: {d: \"e\"}}",
       ""},
      {"quoted scalars", "---\ns: 'it''s'\nd: \"a\\tb\"\nu: \"open\n---\n", true, "{s: \"it's\", d: \"a\tb\", u: \"\"open\"}",
       ""},
      {"comments after plain and quoted values", "---\np: value # note\nq: \"value # kept\"\nh: # a hash\n---\n", true,
       "{p: \"value\", q: \"value # kept\", h: \"# a hash\"}", ""},
      {"flow list with a quoted comma and an empty item", "---\nl: [one, \"two, three\", ]\n---\n", true,
       "{l: [\"one\", \"two, three\"]}", ""},
      {"literal block keeps inner indent, drops the final line feed", "---\nl: |\n    first\n      second\n\n---\n",
       true, "{l: \"first\n  second\"}", ""},
      {"folded block", "---\nf: >\n  one\n  two\n\n  three\n  four\n---\n", true, "{f: \"one two\nthree four\"}", ""},
      {"list of maps", "---\ninputs:\n  - name: a\n    description: first\n  - name: b\n---\n", true,
       "{inputs: [{name: \"a\", description: \"first\"}, {name: \"b\"}]}", ""},
      {"plain scalar continued on indented lines", "---\nd: one\n  two\n   three\n---\n", true, "{d: \"one two three\"}",
       ""},
      {"comments and blank lines in a map", "---\n# c\na: 1\n\n# between\nb: 2\n---\n", true, "{a: \"1\", b: \"2\"}",
       ""},
      {"quoted key", "---\n\"a: b\" : c\n---\n", true, "{a: b: \"c\"}", ""},
      {"nested block list", "---\nl:\n  -\n    - x\n    - y\n  - z\n---\n", true, "{l: [[\"x\", \"y\"], \"z\"]}", ""},
      {"never closed", "---\nname: x\nbody", false, "{}", "---\nname: x\nbody"},
      {"empty value without children", "---\ne:\n---\n", true, "{e: \"\"}", ""},
      {"tab is not indentation", "---\na:\n\tb: c\n---\n", true, "{a: \"\", b: \"c\"}", ""},
  };
  // EXPECT rather than ASSERT, so one failing row reports all three results and the later rows
  // still run; c.what tells which row it was.
  for (const Case& c : cases) {
    // c.text belongs to the array and outlives s, so a body that is a slice of it stays valid for
    // the checks.
    const SplitMarkdown s = split_front_matter(c.text);
    EXPECT_EQ(s.has_front_matter, c.has) << c.what;
    EXPECT_EQ(show(s.front_matter), c.fm) << c.what;
    EXPECT_EQ(s.body, c.body) << c.what;
  }
}

// A list, a map, a blank text and a missing key all give the same nullopt, so a caller cannot tell
// them apart by this function.
TEST(FrontMatter, GetGivesOnlyNonBlankText) {
  const SplitMarkdown s = split_front_matter("---\nl: [a]\nm:\n  k: v\nb: \"  \"\nt:   padded  \n---\n");
  EXPECT_EQ(front_matter_get(s.front_matter, "l"), std::nullopt);
  EXPECT_EQ(front_matter_get(s.front_matter, "m"), std::nullopt);
  EXPECT_EQ(front_matter_get(s.front_matter, "b"), std::nullopt);
  EXPECT_EQ(front_matter_get(s.front_matter, "missing"), std::nullopt);
  // Keys are matched with their case: the block has t, and T does not find it.
  EXPECT_EQ(front_matter_get(s.front_matter, "T"), std::nullopt);
  EXPECT_EQ(front_matter_get(s.front_matter, "t"), "padded");
}

// Headings and blank lines are passed over. The line found keeps its indent but loses its carriage
// return.
TEST(FrontMatter, FirstContentLine) {
  EXPECT_EQ(first_content_line("# Title\n\n   An indented sentence.\r\nmore"), "   An indented sentence.");
  // Text made of headings alone gives an empty string.
  EXPECT_EQ(first_content_line("# one\n## two\n"), "");
  const std::string long_line(200, 'a');
  // The cut is at 140 characters and adds no ellipsis.
  EXPECT_EQ(first_content_line(long_line), std::string(140, 'a'));
  // Characters, not bytes.
  std::string accents;
  // Each letter takes two bytes, so this is 300 bytes. A cut by bytes would stop after 70 letters;
  // the right one keeps 140 letters, which are 280 bytes.
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
  std::string want;
  for (int i = 0; i < 140; ++i) want += "\xC3\xA9";
  EXPECT_EQ(first_content_line(accents), want);
}

}  // namespace
}  // namespace drav::library
