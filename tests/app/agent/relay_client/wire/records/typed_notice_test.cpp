// Typed notices in their two types: the relay's and the journal's, one JSON form.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent/relay_client/wire/records/typed_notice.h"
#include "agent/relay_client/wire/session_event.h"
#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_rows;
using drav::test::reads_as;

// The order is that of the refusal text, which is compared whole. Both notice types must list the
// same five words.
const std::string kFiveWords =
    "one of `turn_repaired`, `tool_call_closed`, `line_quarantined`, `history_predates_journal`, `nudge_stopped`";

// Every row but the counts' type word reads alike in both types.
std::vector<drav::test::Row> shared_rows() {
  // Rows whose outcome does not depend on the width word of a count. Keys of another variant are
  // skipped unread, so a `bytes` that is a string does no harm in `turn_repaired`. `changed`
  // defaults to false and is written only when true, but null is no substitute for leaving it out.
  // In array form the tag is taken off first: `["tool_call_closed","n"]` leaves one element where
  // two are needed, hence "invalid length 1", while `nudge_stopped` may lack its trailing
  // `changed`.
  return {
      {R"({"dangling_calls":1,"notice":"turn_repaired"})", reads_as(R"({"notice":"turn_repaired","dangling_calls":1})")},
      {R"({"notice":"turn_repaired","dangling_calls":0})", reads_as(R"({"notice":"turn_repaired","dangling_calls":0})")},
      {R"({"notice":"turn_repaired","dangling_calls":0,"bytes":"x"})",
       reads_as(R"({"notice":"turn_repaired","dangling_calls":0})")},
      {R"({"notice":"nudge_stopped","rung":"two_notices"})", reads_as(R"({"notice":"nudge_stopped","rung":"two_notices"})")},
      {R"({"notice":"nudge_stopped","rung":"two_notices","changed":false})",
       reads_as(R"({"notice":"nudge_stopped","rung":"two_notices"})")},
      {R"({"notice":"nudge_stopped","rung":{"promises_past_the_limit":null},"changed":true})",
       reads_as(R"({"notice":"nudge_stopped","rung":"promises_past_the_limit","changed":true})")},
      {R"({"notice":"nudge_stopped","changed":true})", "missing field `rung`"},
      {R"({"notice":"nudge_stopped","rung":"two_notices","changed":null})", "invalid type: null, expected a boolean"},
      {R"({"notice":"nudge_stopped","rung":"three"})",
       "unknown variant `three`, expected `two_notices` or `promises_past_the_limit`"},
      {R"({"notice":"tool_call_closed"})", "missing field `name`"},
      {R"({"notice":"tool_call_closed","name":"n"})", "missing field `call_id`"},
      {R"({"notice":"line_quarantined","at_line":3})", "missing field `bytes`"},
      {R"({"notice":"line_quarantined","at_line":7,"bytes":90})",
       reads_as(R"({"notice":"line_quarantined","at_line":7,"bytes":90})")},
      {R"({"notice":"history_predates_journal","messages":18446744073709551615})",
       reads_as(R"({"notice":"history_predates_journal","messages":18446744073709551615})")},
      {R"({"notice":"history_predates_journal","messages":4,"rung":"two_notices"})",
       reads_as(R"({"notice":"history_predates_journal","messages":4})")},
      {R"({"notice":"TurnRepaired","dangling_calls":1})", "unknown variant `TurnRepaired`, expected " + kFiveWords},
      {R"({"dangling_calls":1})", "missing field `notice`"},
      {"7", "invalid type: integer `7`, expected internally tagged enum TypedNotice"},
      {R"(["turn_repaired"])", "invalid length 0, expected struct variant TypedNotice::TurnRepaired with 1 element"},
      {R"(["tool_call_closed","n"])",
       "invalid length 1, expected struct variant TypedNotice::ToolCallClosed with 2 elements"},
      {R"(["nudge_stopped","two_notices"])", reads_as(R"({"notice":"nudge_stopped","rung":"two_notices"})")},
      {R"({"notice":0,"dangling_calls":1})", "invalid type: integer `0`, expected variant identifier"},
  };
}

TEST(TypedNotice, BothTypesShareTheForm) {
  // One table run against both types keeps them from drifting apart in key order, defaults or
  // wording.
  check_rows<TypedNotice>(shared_rows());
  check_rows<JournalTypedNotice>(shared_rows());
}

// The two types differ in the integer name they report: u64 for the relay's, usize for the
// journal's. That is why refused counts have their own table and are left out of the shared rows.
TEST(TypedNotice, CountsNameTheirType) {
  // One input with the error expected from each type.
  struct C {
    std::string input, frame, journal;
  };
  // The third input is 18446744073709551616, one more than the largest 64-bit count. It is read as
  // a floating point number, so the message shows the rounded 18446744073709552000.0 and complains
  // of the type, where -1 is an invalid value.
  for (const auto& c : std::vector<C>{
           {R"({"notice":"history_predates_journal","messages":-1})", "invalid value: integer `-1`, expected u64",
            "invalid value: integer `-1`, expected usize"},
           {R"({"notice":"turn_repaired","dangling_calls":1.5})", "invalid type: floating point `1.5`, expected u64",
            "invalid type: floating point `1.5`, expected usize"},
           {R"({"notice":"line_quarantined","at_line":1,"bytes":18446744073709551616})",
            "invalid type: floating point `18446744073709552000.0`, expected u64",
            "invalid type: floating point `18446744073709552000.0`, expected usize"},
       }) {
    check_rows<TypedNotice>({{c.input, c.frame}});
    check_rows<JournalTypedNotice>({{c.input, c.journal}});
  }
  // The same holds inside the events that carry them: a journal line and an event frame.
  auto line = read_journal_line(
      R"({"seq":1,"at":2,"ev":"notice","notice":{"notice":"history_predates_journal","messages":-1},"surface":{"op":"none"}})");
  // The journal reader's error is searched for the type word instead of compared whole, so this
  // check does not depend on what else the line's error says.
  ASSERT_TRUE(line.failed());
  EXPECT_NE(line.error.find("expected usize"), std::string::npos) << line.error;
  auto frame = RelaySessionEvent::from_frame(R"({"ev":"notice","notice":{"notice":"history_predates_journal","messages":-1}})");
  ASSERT_FALSE(frame);
  // The frame's message is the notice's own, with nothing added around it, so it can be compared
  // exactly.
  EXPECT_EQ(frame.error().message, "invalid value: integer `-1`, expected u64");
}

TEST(TypedNotice, RepeatedKeys) {
  // The same text goes through both paths below: read directly it is refused, inside a journal
  // line it is accepted.
  const std::string twice = R"({"notice":"line_quarantined","at_line":1,"bytes":2,"bytes":3})";
  check_rows<TypedNotice>({{twice, "duplicate field `bytes`"}}, false);
  // A journal line is parsed into a value first, which keeps the last.
  auto line = read_journal_line(R"({"seq":1,"at":2,"ev":"notice","notice":)" + twice + R"(,"surface":{"op":"none"}})");
  ASSERT_FALSE(line.failed()) << line.error;
  // `bytes` was given as 2 and then 3, and the 3 remains, next to `at_line` 1.
  EXPECT_EQ(std::get<se::Notice>(line.line->event).notice, JournalTypedNotice(notice::LineQuarantined{1, 3}));
}

TEST(TypedNotice, FrameNoticeBecomesTheJournalsThroughAValue) {
  // One sample for each of the five alternatives. The count ~0ull is 18446744073709551615, which a
  // double cannot hold exactly, so a detour through floating point on the way would show up as a
  // different number.
  for (const TypedNotice& n : std::vector<TypedNotice>{notice::TurnRepaired{2}, notice::ToolCallClosed{"n", "c"},
                                                        notice::LineQuarantined{7, 90},
                                                        notice::HistoryPredatesJournal{~0ull},
                                                        notice::NudgeStopped{NudgeRung::PromisesPastTheLimit, true}}) {
    // The relay's type is written to a value and the journal's type is read from it, so the two
    // meet only in the JSON form.
    json::Value v;
    json::to_json(n, v);
    auto j = json::from_json_value<JournalTypedNotice>(v);
    ASSERT_TRUE(j) << j.error().text();
    // Direct conversion and the way through JSON must agree. The next check compares the text as
    // well, which would catch two equal notices written differently.
    EXPECT_EQ(*j, JournalTypedNotice(n));
    EXPECT_EQ(json::to_json(*j), json::to_json(n));
  }
  json::Value v;
  json::to_json(TypedNotice(notice::NudgeStopped{NudgeRung::PromisesPastTheLimit, true}), v);
  // A value prints its keys in byte order, so `changed` comes before `notice`; the text writer
  // would put `notice` first. Readers of the value form therefore cannot count on the tag coming
  // first.
  EXPECT_EQ(json::write_value_text(v), R"({"changed":true,"notice":"nudge_stopped","rung":"promises_past_the_limit"})");
}

}  // namespace
