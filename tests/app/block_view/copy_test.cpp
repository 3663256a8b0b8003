/*
 * Checks the text that selection_copy_text yields between two positions in a list of blocks. Most
 * tests build blocks in memory, pass a filter map and two positions, and compare the exact string.
 * The last one loads blocks and filters from a JSON fixture and holds both the function and the
 * blocks-copy tool to the same expected file.
 */
#include "block_view/select/copy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "support/block_fixture.h"
#include "support/test_dirs.h"

namespace drav::block_view {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(DRAV_SOURCE_DIR) / "tests/fixtures/blocks";

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

shell::CommandBlock block(std::uint64_t id, std::string cmd, std::string output) {
  shell::CommandBlock b;
  b.id = id;
  b.command = std::move(cmd);
  b.output = std::move(output);
  return b;
}

// A position without a row lies in the command. The last number counts characters, not bytes:
// columns 5 to 8 of "echo héllo" are "hél".
TextPosition cmd_pos(std::uint64_t b, std::uint64_t c) { return {b, std::nullopt, c}; }
TextPosition row_pos(std::uint64_t b, std::uint64_t r, std::uint64_t c) { return {b, r, c}; }

TEST(SelectionCopy, PositionsOrderCommandRowFirst) {
  EXPECT_LT(cmd_pos(1, 99), row_pos(1, 0, 0));
  EXPECT_LT(row_pos(1, 0, 5), row_pos(1, 1, 0));
  EXPECT_LT(row_pos(1, 9, 9), cmd_pos(2, 0));
  EXPECT_EQ(row_pos(3, 1, 2), row_pos(3, 1, 2));
}

TEST(SelectionCopy, Cases) {
  const std::vector<shell::CommandBlock> blocks = {
      block(1, "echo héllo", "héllo wörld\nsecond line\n"),
      block(2, "ls", "a\nb\nc\n"),
      block(3, "\xF0\x9F\xA4\x96 agent", "**md**\n"),
      block(4, "true", ""),
  };
  struct Case {
    const char* name;
    TextPosition from, to;
    std::string want;
  };
  // The end column is exclusive: 1 to 8 in "héllo wörld" gives the seven characters "éllo wö". A
  // start past the end of its row adds no text but keeps the line break, hence "\nsec". End row 99
  // of the three-row block 2 is cut back to its last row.
  const std::vector<Case> cases = {
      {"inside_one_row", row_pos(1, 0, 1), row_pos(1, 0, 8), "éllo wö"},
      {"inside_command", cmd_pos(1, 5), cmd_pos(1, 8), "hél"},
      {"command_to_row", cmd_pos(1, 5), row_pos(1, 1, 6), "héllo\nhéllo wörld\nsecond"},
      {"start_past_row_end", row_pos(1, 0, 100), row_pos(1, 1, 3), "\nsec"},
      {"end_on_command_row_stops", row_pos(1, 1, 0), cmd_pos(2, 1), "second line\nl"},
      {"end_row_clamped", row_pos(2, 2, 0), row_pos(2, 99, 99), "c"},
      {"agent_block_only_command", cmd_pos(3, 0), row_pos(4, 0, 0), "\xF0\x9F\xA4\x96 agent\ntrue"},
      {"empty_output_block", cmd_pos(4, 0), row_pos(4, 0, 3), "true"},
      {"missing_blocks_skipped", cmd_pos(0, 0), cmd_pos(1, 4), "echo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selection_copy_text(blocks, {}, c.from, c.to), c.want) << c.name;
  }
}

TEST(SelectionCopy, FilterKeepsMatchingRowsWithoutGaps) {
  const std::vector<shell::CommandBlock> blocks = {
      block(7, "make", "ok one\nerror: a\n\nwarning\nERROR: b\n")};
  BlockFilters filters;
  filters[7] = BlockFilter{"error", false, false, false};
  // Rows keep their numbers from the unfiltered output: "ERROR: b" is still row 4, so stopping at
  // its column 3 gives "ERR". Hidden rows take their line breaks with them.
  EXPECT_EQ(selection_copy_text(blocks, filters, cmd_pos(7, 0), row_pos(7, 4, 3)), "make\nerror: a\nERR");
  // The end row is cut even though rows before it were hidden.
  EXPECT_EQ(selection_copy_text(blocks, filters, row_pos(7, 2, 0), row_pos(7, 9, 9)), "ERROR: b");
  // Empty text hides nothing, so the blank row 2 is copied again.
  filters[7].text.clear();
  EXPECT_EQ(selection_copy_text(blocks, filters, row_pos(7, 1, 0), row_pos(7, 3, 9)), "error: a\n\nwarning");
}

TEST(SelectionCopy, CachedLinesAreUsed) {
  auto b = block(1, "cmd", "\x1b[31mred\x1b[0m\nplain\n");
  b.lines = shell::ansi_to_styled_lines(b.output);
  EXPECT_EQ(selection_copy_text({b}, {}, row_pos(1, 0, 0), row_pos(1, 1, 5)), "red\nplain");
}

TEST(SelectionCopy, InvalidUtf8OutputGivesValidText) {
  // The command ends in a byte that never occurs in UTF-8, and the output has two sequences cut
  // short, one by a line break and one by a z.
  auto b = block(1, "c\xff", "a\xc3\n\xe2\x82z\n");
  auto text = selection_copy_text({b}, {}, cmd_pos(1, 0), row_pos(1, 5, 9));
  EXPECT_TRUE(core::is_valid_utf8(text)) << text;
}

TEST(SelectionCopy, FiveBlockFixtureThroughTool) {
  auto fixture = test::load_block_fixture(kFixtures / "five.json");
  ASSERT_TRUE(fixture.has_value()) << fixture.error().message;
  const std::string want = read_file(kFixtures / "five.expected.txt");
  EXPECT_EQ(selection_copy_text(fixture->blocks, fixture->filters, cmd_pos(3, 2), row_pos(5, 1, 4)), want);

  // The tool takes the same positions as text: 3:cmd:2 is cmd_pos(3, 2) and 5:1:4 is row_pos(5, 1,
  // 4).
  auto cmd = platform::scrubbed_command(std::string(DRAV_BINARY_DIR) + "/tests/tools/blocks-copy");
  cmd.arg("--fixture").arg((kFixtures / "five.json").string()).arg("--from").arg("3:cmd:2").arg("--to").arg("5:1:4");
  auto out = cmd.output();
  ASSERT_TRUE(out.has_value()) << out.error().message;
  EXPECT_EQ(out->stdout_text, want);
}

}  // namespace
}  // namespace drav::block_view
