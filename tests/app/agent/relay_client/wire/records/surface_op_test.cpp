// Surface operations, the count rule for replace rows, and journal lines turned into rows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent/relay_client/wire/lines_to_rows.h"
#include "agent/relay_client/wire/records/surface_op.h"
#include "app/agent/relay_client/wire/records/record_checks.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_rows;
using drav::test::reads_as;

// The op tag may stand anywhere in the object, and fields the chosen op does not use are ignored
// without a type check, as with "start":"x" under none. Replace needs start, end and shadows, and
// the first one absent in that order is named. The largest u64 passes; one more no longer fits an
// integer, is read as floating point and is refused by type.
TEST(SurfaceOp, FormsAndFailures) {
  check_rows<SurfaceOp>({
      {R"({"op":"append"})", reads_as(R"({"op":"append"})")},
      {R"({"op":"append","start":1})", reads_as(R"({"op":"append"})")},
      {R"({"start":"x","op":"none"})", reads_as(R"({"op":"none"})")},
      {R"({"op":"replace","start":0,"end":0,"shadows":0})", reads_as(R"({"op":"replace","start":0,"end":0,"shadows":0})")},
      {R"({"shadows":3,"end":2,"op":"replace","start":1})", reads_as(R"({"op":"replace","start":1,"end":2,"shadows":3})")},
      {R"({"op":"replace","start":1,"end":2,"shadows":18446744073709551615})",
       reads_as(R"({"op":"replace","start":1,"end":2,"shadows":18446744073709551615})")},
      {R"({"op":"replace","start":1,"end":2})", "missing field `shadows`"},
      {R"({"op":"replace"})", "missing field `start`"},
      {R"({"op":"replace","start":1,"end":2,"shadows":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"op":"replace","start":1,"end":2,"shadows":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"op":"replace","start":1,"end":2,"shadows":18446744073709551616})",
       "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {R"({"op":"Replace"})", "unknown variant `Replace`, expected one of `append`, `replace`, `none`"},
      {R"({"start":1})", "missing field `op`"},
      {"null", "invalid type: null, expected internally tagged enum SurfaceOp"},
      {R"(["replace",1,2])", "invalid length 2, expected struct variant SurfaceOp::Replace with 3 elements"},
  });
  // A repeated field is an error even when both values are equal.
  check_rows<SurfaceOp>({{R"({"op":"replace","start":1,"start":1,"end":2,"shadows":0})", "duplicate field `start`"}},
                        false);
}

// A line without surface is refused instead of being given a default op, for user_message and
// turn_end alike. A row that carries the key twice is refused too, though both ops are the same.
TEST(SurfaceOp, SurfaceKeyOfLinesAndRows) {
  for (const char* text : {R"({"seq":1,"at":2,"ev":"user_message","text":"hi"})",
                           R"({"seq":1,"at":2,"ev":"turn_end","turn":1,"end":{"reason":"completed"}})"}) {
    auto row_or_line = read_journal_line(text);
    EXPECT_TRUE(row_or_line.failed()) << text;
    // Only part of the message is compared, so other text may surround it.
    EXPECT_NE(row_or_line.error.find("missing field `surface`"), std::string::npos) << row_or_line.error;
  }
  auto twice = JournalRow::from_content(
      R"({"seq":1,"at":2,"ev":"user_message","text":"hi","surface":{"op":"none"},"surface":{"op":"none"}})");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message, "duplicate field `surface`");
}

TEST(SurfaceOp, TakenCountAfterReplace) {
  struct C {
    std::uint64_t taken, shadows, want;
  };
  // The wanted counts equal taken minus shadows, held at 0 when shadows is larger, plus 1: 5 and 3
  // give 3, while 5 and 9 give 1. The last row lands exactly on the largest u64 without wrapping.
  for (auto c : std::vector<C>{{5, 3, 3}, {5, 9, 1}, {5, 5, 1}, {0, 0, 1}, {~0ull - 1, 0, ~0ull}}) {
    EXPECT_EQ(taken_after_replace(c.taken, c.shadows), c.want) << c.taken << " " << c.shadows;
  }
}

JournalLine line(std::uint64_t seq, SessionEvent e, SurfaceOp op = surface_op::Append{}) {
  return JournalLine{seq, 1000 + seq, std::move(e), std::move(op)};
}

TEST(SurfaceOp, LinesToRows) {
  // No lines is a success with no rows, not an error.
  EXPECT_EQ(journal_lines_to_rows({}, 0)->size(), 0u);

  std::vector<JournalLine> lines = {
      line(0, se::TurnStart{1, "f", std::nullopt, {}}),
      line(1, se::UserMessage{"hi"}),
      line(2, se::AssistantMessage{}, surface_op::Replace{4, 7, 2}),
      line(3, se::ToolResult{"c", "out", std::nullopt}, surface_op::None{}),
  };
  // The second argument names the seq of a line to leave out, here the user message.
  auto rows = journal_lines_to_rows(lines, 1);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0], (JournalRow{0, 1000, se::TurnStart{1, "f", std::nullopt, {}}, surface_op::Append{}}));
  EXPECT_EQ((*rows)[1], (JournalRow{2, 1002, se::AssistantMessage{}, surface_op::Replace{4, 7, 2}}));
  EXPECT_EQ((*rows)[2].seq, 3u);
  // The skip number that matches no line skips nothing.
  EXPECT_EQ(journal_lines_to_rows(lines, 99)->size(), 4u);

  std::vector<JournalLine> with_observation = {
      line(10, se::UserMessage{"a"}),
      line(11, se::SystemMessage{"b"}),
      line(12, se::FsObserved{"c", TargetKey{}, Observation{}}, surface_op::None{}),
      line(13, se::UserMessage{"d"}),
  };
  auto failed = journal_lines_to_rows(with_observation, 99);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().seq, 12u);
  // A search with rfind at position 0 tests for a prefix, which leaves the rest of the variant
  // list open.
  EXPECT_EQ(failed.error().message.rfind("unknown variant `fs_observed`, expected one of `turn_start`", 0), 0u)
      << failed.error().message;
  // Skipped, the line that has no row form stops nothing.
  EXPECT_EQ(journal_lines_to_rows(with_observation, 12)->size(), 3u);
}

}  // namespace
