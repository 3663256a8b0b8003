#include <gtest/gtest.h>

#include "agent/ui/markdown_view/markdown.h"

using namespace drav::agent;
using Kind = MarkdownSegment::Kind;

namespace {
struct Seg {
  Kind kind;
  std::string text;
  std::string language;
  bool operator==(const Seg&) const = default;
};
std::vector<Seg> segs(std::string_view text) {
  std::vector<Seg> out;
  for (const auto& s : split_markdown_segments(text))
    out.push_back({s.kind, std::string(s.text), std::string(s.language)});
  return out;
}
void PrintTo(const Seg& s, std::ostream* os) {
  *os << "{" << static_cast<int>(s.kind) << ", \"" << s.text << "\", \"" << s.language << "\"}";
}
}  // namespace

TEST(MarkdownSegments, CutsProseCodeAndTables) {
  const struct {
    const char* text;
    std::vector<Seg> expected;
  } cases[] = {
      {"   \n\t\n", {}},
      {"```rust\nfn main() {}\n```\n", {{Kind::Code, "fn main() {}\n", "rust"}}},
      {"intro\n```  py  \nx = 1\n```   \nafter\n",
       {{Kind::Prose, "intro\n", ""}, {Kind::Code, "x = 1\n", "py"}, {Kind::Prose, "after\n", ""}}},
      {"a\n  ```\nnot code\n  ```\n", {{Kind::Prose, "a\n  ```\nnot code\n  ```\n", ""}}},
      {"text\n```\nrest\nof it", {{Kind::Prose, "text\n", ""}, {Kind::Code, "rest\nof it", ""}}},
      {"```\n| a |\n```x\n", {{Kind::Code, "| a |\n```x\n", ""}}},
      {"before\n| a | b |\n|---|---|\nafter\n",
       {{Kind::Prose, "before\n", ""}, {Kind::Table, "| a | b |\n|---|---|\n", ""}, {Kind::Prose, "after\n", ""}}},
      {"before\n| lonely |\nafter\n", {{Kind::Prose, "before\n| lonely |\nafter\n", ""}}},
      {"  | a |\n  | b |", {{Kind::Table, "  | a |\n  | b |", ""}}},
      {"~~~\ncode\n~~~\n", {{Kind::Prose, "~~~\ncode\n~~~\n", ""}}},
      {"a\r\n```js\r\nx\r\n```\r\nb", {{Kind::Prose, "a\r\n", ""}, {Kind::Code, "x\r\n", "js"}, {Kind::Prose, "b", ""}}},
      {"| a |\n| b |\n```\ncode\n```", {{Kind::Table, "| a |\n| b |\n", ""}, {Kind::Code, "code\n", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(segs(c.text), c.expected) << c.text;
}

TEST(BlockSplit, BlocksStartAfterBlankLinesAndGapsFollowTheirKinds) {
  const struct {
    const char* source;
    std::vector<std::string> blocks;
  } cases[] = {
      {"one\ntwo\n\nthree\n", {"one\ntwo", "three"}},
      {"- item\n\n  more of item\n\nnext", {"- item\n\n  more of item", "next"}},
      {"\n\n\nonly\n\n\n", {"only"}},
      {"a\n\n\tindented stays\n", {"a\n\n\tindented stays"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (auto b : split_markdown_blocks(c.source)) got.emplace_back(b);
    EXPECT_EQ(got, c.blocks) << c.source;
  }
  const struct {
    const char* previous;
    const char* block;
    int gap;
  } gaps[] = {
      {"Introducing paragraph:", "- a\n- b", 0}, {"## Heading", "- a", 1}, {"- a\n- b", "After the list.", 2},
      {"Para", "## Heading", 2},                 {"Para", "Para two", 1}, {"1. a", "- b", 2},
  };
  for (const auto& g : gaps) EXPECT_EQ(block_gap_multiple(g.previous, g.block), g.gap) << g.previous << " | " << g.block;
}

TEST(BlockSplit, RecognisesListAndHeadingLines) {
  for (const char* yes : {"- a", "* a", "+ a", "  1. a", "12) a", "123456789012. a"}) EXPECT_TRUE(is_list_item_line(yes)) << yes;
  for (const char* no : {"-a", "1.a", "a. b", "", "#. a"}) EXPECT_FALSE(is_list_item_line(no)) << no;
  for (const char* yes : {"# a", "   ###### a"}) EXPECT_TRUE(is_heading_line(yes)) << yes;
  for (const char* no : {"####### a", "#a", "#"}) EXPECT_FALSE(is_heading_line(no)) << no;
}

TEST(SimpleList, NumbersDepthsAndContinuations) {
  auto items = simple_list_of_block("1. one\n5. two\n   - bullet\n9. three\n  and more");
  ASSERT_TRUE(items.has_value());
  const std::vector<MarkdownListItem> expected = {
      {true, 1, "one", 0}, {true, 2, "two", 0}, {false, 0, "bullet", 1}, {true, 3, "three and more", 0}};
  EXPECT_EQ(*items, expected);
  EXPECT_EQ(list_item_markdown((*items)[0]), "1\\. one");
  EXPECT_EQ(list_item_markdown((*items)[2]), "• bullet");

  auto near = simple_list_of_block("- a\n - b\n- c\n  - d");
  ASSERT_TRUE(near.has_value());
  EXPECT_EQ((*near)[1].depth, 0u);  // one byte deeper stays on the level
  EXPECT_EQ((*near)[3].depth, 1u);

  auto restart = simple_list_of_block("3) x\n  - y\n    7. z\n    8. w");
  ASSERT_TRUE(restart.has_value());
  EXPECT_EQ((*restart)[0].number, 3u);
  EXPECT_EQ((*restart)[2].number, 7u);
  EXPECT_EQ((*restart)[3].number, 8u);
}

TEST(SimpleList, BlocksTheViewMustDrawGoThere) {
  for (const char* block : {"- [ ] task\n- done", "- a\n> quote", "- a\n| t |", "- a\n# h", "- a\n---",
                            "- a\n```\ncode\n```", "- a\n~~~", "para\n- a", "- [x] done", "- <b>x</b>\n<br>"})
    EXPECT_FALSE(simple_list_of_block(block).has_value()) << block;
  EXPECT_TRUE(simple_list_of_block("- []").has_value());  // too short to be a task
}

TEST(CodeChunks, LongCodeIsCutJustAfterLineFeeds) {
  EXPECT_EQ(split_code_chunks(std::string(4096, 'x')).size(), 1u);
  std::string code;
  for (int i = 0; i < 100; ++i) code += std::string(99, 'a' + i % 26) + "\n";
  ASSERT_EQ(code.size(), 10000u);
  auto pieces = split_code_chunks(code);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 4100u);  // the first line feed at or after byte 4,096
  EXPECT_EQ(pieces[1].size(), 4100u);
  EXPECT_EQ(pieces[2].size(), 1800u);
  std::string joined;
  for (auto p : pieces) joined += p;
  EXPECT_EQ(joined, code);
  EXPECT_EQ(split_code_chunks(std::string(9000, 'y')).size(), 1u);  // no line feed to cut at
}

TEST(CodeBlocks, AliasesBodiesAndTheCopyTick) {
  const struct {
    const char* word;
    const char* lang;
  } aliases[] = {{"jsx", "js"},    {"tsx", "ts"},       {"zsh", "sh"},      {"rust", "rs"},       {"bash", "sh"},
                 {"yaml", "yml"},  {"shell", "sh"},     {"python", "py"},   {"console", "sh"},    {"markdown", "md"},
                 {"javascript", "js"}, {"typescript", "ts"}, {"TypeScript", "TypeScript"}, {"go", "go"}, {"", ""}};
  for (const auto& a : aliases) EXPECT_EQ(code_language_alias(a.word), a.lang) << a.word;
  EXPECT_EQ(code_block_body("a\nb\n"), "a\nb");
  EXPECT_EQ(code_block_body("a\n\n"), "a\n");
  EXPECT_FALSE(code_just_copied(std::nullopt, 10.0));
  EXPECT_TRUE(code_just_copied(10.0, 10.0));
  EXPECT_TRUE(code_just_copied(10.0, 11.49));
  EXPECT_FALSE(code_just_copied(10.0, 11.5));
}
