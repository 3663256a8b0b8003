/*
 * Pins the exact JSON of turn endings and compaction attempts by feeding texts to the readers and
 * comparing either the text written back or the error message. The tables go through check_rows,
 * where reads_as marks a row that must succeed and a bare string is the expected error. Later
 * tests convert relay endings to journal endings and back, and compare the two write targets,
 * direct text and json::Value, which order keys differently. The last one covers strings that are
 * not valid UTF-8.
 */
#include "agent/relay_client/wire/records/end_reason.h"

#include <gtest/gtest.h>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_rows;
using drav::test::reads_as;

// The order is part of the expectation, because the unknown-variant message lists the words in
// this sequence and is compared as whole text. A new ending has to be added here at the same
// position as in the reader's list.
const char* kTenWords =
    "`completed`, `aborted`, `blocked`, `error`, `max_tokens`, `interrupted`, `superseded`, "
    "`disconnected`, `approval_expired`, `protocol_mismatch`";
// These are the first seven of the ten words. The three left out, `disconnected`,
// `approval_expired` and `protocol_mismatch`, exist only on the relay side and turn into `error`
// when an ending is converted for the journal.
const char* kSevenWords =
    "`completed`, `aborted`, `blocked`, `error`, `max_tokens`, `interrupted`, `superseded`";

// Input keys may come in any order, but the output puts `reason` first and then the fields of that
// variant. Keys the chosen variant does not use are dropped, even when another variant knows them:
// `max_tokens` with a `cause` is written back as `max_tokens` alone. Words are matched with case,
// so `Completed` is unknown.
TEST(TurnEndRecords, EndReasonReadsAndWrites) {
  // The version fields are u32, so 4294967295 is accepted and 4294967296 is refused. Out-of-range
  // integers, including -1, are "invalid value", while 5.0 and "5" are "invalid type": a
  // whole-numbered float or a numeric string is not converted. For `error`, a `code` of null is a
  // type error and not the same as leaving the field out.
  check_rows<EndReason>({
      {R"({"reason":"completed"})", reads_as(R"({"reason":"completed"})")},
      {R"({"reason":"completed","extra":[1,2]})", reads_as(R"({"reason":"completed"})")},
      {R"({"cause":"user","reason":"aborted"})", reads_as(R"({"reason":"aborted","cause":"user"})")},
      {R"({"reason":"aborted","cause":"hook"})", reads_as(R"({"reason":"aborted","cause":"hook"})")},
      {R"({"blocked":"credits_exhausted","reason":"blocked"})",
       reads_as(R"({"reason":"blocked","blocked":"credits_exhausted"})")},
      {R"({"message":"m","code":"unauthorized","reason":"error"})",
       reads_as(R"({"reason":"error","code":"unauthorized","message":"m"})")},
      {R"({"reason":"max_tokens","cause":"user"})", reads_as(R"({"reason":"max_tokens"})")},
      {R"({"reason":"disconnected"})", reads_as(R"({"reason":"disconnected"})")},
      {R"({"reason":"approval_expired","client":"x"})", reads_as(R"({"reason":"approval_expired"})")},
      {R"({"server":4294967295,"client":0,"reason":"protocol_mismatch"})",
       reads_as(R"({"reason":"protocol_mismatch","client":0,"server":4294967295})")},
      {"{}", "missing field `reason`"},
      {R"({"reason":"Completed"})", std::string("unknown variant `Completed`, expected one of ") + kTenWords},
      {R"({"reason":"aborted"})", "missing field `cause`"},
      {R"({"reason":"aborted","cause":"timeout"})",
       "unknown variant `timeout`, expected one of `user`, `parent`, `hook`, `disposed`"},
      {R"({"reason":"aborted","cause":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"reason":"blocked","blocked":"Deadline"})",
       "unknown variant `Deadline`, expected one of `question`, `credits_exhausted`, `rate_limited`, `deadline`"},
      {R"({"reason":"protocol_mismatch","client":3})", "missing field `server`"},
      {R"({"reason":"protocol_mismatch","client":-1,"server":1})", "invalid value: integer `-1`, expected u32"},
      {R"({"reason":"protocol_mismatch","client":4294967296,"server":1})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"reason":"protocol_mismatch","client":5.0,"server":1})",
       "invalid type: floating point `5.0`, expected u32"},
      {R"({"reason":"protocol_mismatch","client":"5","server":1})", "invalid type: string \"5\", expected u32"},
      {R"({"reason":"error","code":"x"})", "missing field `message`"},
      {R"({"reason":"error","code":5,"message":"m"})", "invalid type: integer `5`, expected a string"},
      {R"({"reason":"error","code":null,"message":"m"})", "invalid type: null, expected a string"},
      {R"("completed")", "invalid type: string \"completed\", expected internally tagged enum EndReason"},
      {"null", "invalid type: null, expected internally tagged enum EndReason"},
      {R"({"reason":null})", "invalid type: null, expected variant identifier"},
      {R"({"reason":7})", "invalid type: integer `7`, expected variant identifier"},
  });
}

// An ending may also be an array holding the tag word and then the fields in declaration order,
// without names. It is still written back as an object.
TEST(TurnEndRecords, ArrayFormTakesTheTagWordFirst) {
  // The length in the error counts only what follows the tag: ["protocol_mismatch",1] has two
  // elements, yet reports length 1 against the 2 fields expected.
  check_rows<EndReason>({
      {R"(["aborted","user"])", reads_as(R"({"reason":"aborted","cause":"user"})")},
      {R"(["completed"])", reads_as(R"({"reason":"completed"})")},
      {R"(["protocol_mismatch",1,2])", reads_as(R"({"reason":"protocol_mismatch","client":1,"server":2})")},
      {R"(["protocol_mismatch",1])",
       "invalid length 1, expected struct variant EndReason::ProtocolMismatch with 2 elements"},
      // Positions are not taken for the tag.
      {R"([1,"user"])", "invalid type: integer `1`, expected variant identifier"},
  });
}

// The same text gives two results depending on the route. Read straight into the record, a
// repeated key is an error; parsed into a json::Value first, the later value replaces the earlier
// one and the record reads without complaint.
TEST(TurnEndRecords, RepeatedKeysFailOnTextAndLastWinsInValues) {
  struct Case {
    const char* input;
    const char* text_error;
    // What the record writes after the json::Value route, so it shows which of the repeated values
    // survived: for codes "a" and then "b" it holds "b".
    const char* value_written;
  } cases[] = {
      {R"({"reason":"aborted","cause":"user","cause":"hook"})", "duplicate field `cause`",
       R"({"reason":"aborted","cause":"hook"})"},
      {R"({"reason":"error","code":"a","message":"","code":"b"})", "duplicate field `code`",
       R"({"reason":"error","code":"b","message":""})"},
      {R"({"reason":"completed","reason":"completed"})", "duplicate field `reason`", R"({"reason":"completed"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drav::test::text_error<EndReason>(c.input), c.text_error) << c.input;
    // Parsing must succeed here although the key is repeated, since the value keeps one entry for
    // each key and the record reader that follows never sees the repetition.
    auto v = json::parse_value(c.input);
    ASSERT_TRUE(v.has_value());
    auto r = json::from_json_value<EndReason>(*v);
    ASSERT_TRUE(r.has_value()) << c.input;
    EXPECT_EQ(json::to_json(*r), c.value_written);
  }
}

// Relay-only words are unknown to the journal's reader, but `approval_expired` is accepted as the
// `code` of an error because `code` is a free string. The message for a wrong type still says
// EndReason, although the type read is JournalEndReason. An empty array reports the missing tag
// and not a length error.
TEST(TurnEndRecords, JournalEndReasonHasSevenWords) {
  check_rows<JournalEndReason>({
      {R"({"reason":"completed"})", reads_as(R"({"reason":"completed"})")},
      {R"({"reason":"superseded"})", reads_as(R"({"reason":"superseded"})")},
      {R"({"reason":"error","code":"approval_expired","message":""})",
       reads_as(R"({"reason":"error","code":"approval_expired","message":""})")},
      {R"({"reason":"disconnected"})", std::string("unknown variant `disconnected`, expected one of ") + kSevenWords},
      {R"({"reason":"approval_expired"})",
       std::string("unknown variant `approval_expired`, expected one of ") + kSevenWords},
      {R"({"reason":"protocol_mismatch","client":1,"server":2})",
       std::string("unknown variant `protocol_mismatch`, expected one of ") + kSevenWords},
      {"[]", "missing field `reason`"},
      {"5", "invalid type: integer `5`, expected internally tagged enum EndReason"},
  });
}

// For `refused` and `failed` the compaction reason is not a value but a key beside the tag,
// holding null: {"outcome":"refused","no_route":null}. An empty object is accepted in place of
// null and is written back as null; anything else, such as 1 or "x", is not a unit.
TEST(TurnEndRecords, AttemptOutcomeReadsAndWrites) {
  // Exactly one key may remain once `outcome` is taken away, so having none and having two give
  // this same message. That makes `refused` and `failed` stricter than `no_shrink`, which ignores
  // a stray `shrank_by`.
  const char* single = "invalid value: map, expected map with a single key";
  check_rows<AttemptOutcome>({
      {R"({"outcome":"ok","shrank_by":1200})", reads_as(R"({"outcome":"ok","shrank_by":1200})")},
      {R"({"outcome":"no_shrink","shrank_by":5})", reads_as(R"({"outcome":"no_shrink"})")},
      {R"({"outcome":"refused","no_route":null})", reads_as(R"({"outcome":"refused","no_route":null})")},
      {R"({"no_route":null,"outcome":"refused"})", reads_as(R"({"outcome":"refused","no_route":null})")},
      {R"({"outcome":"refused","no_route":{}})", reads_as(R"({"outcome":"refused","no_route":null})")},
      {R"({"outcome":"failed","leg_unavailable":null})",
       reads_as(R"({"outcome":"failed","leg_unavailable":null})")},
      {R"({"outcome":"failed","no_shrink":null})", reads_as(R"({"outcome":"failed","no_shrink":null})")},
      {R"({"outcome":"ok"})", "missing field `shrank_by`"},
      {R"({"outcome":"ok","shrank_by":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"outcome":"refused"})", single},
      {R"({"outcome":"refused","no_route":null,"note":"x"})", single},
      {R"({"outcome":"failed","no_route":null,"failed":null})", single},
      {R"({"outcome":"refused","no_route":1})", "invalid type: integer `1`, expected unit"},
      {R"({"outcome":"refused","no_route":"x"})", "invalid type: string \"x\", expected unit"},
      {R"({"outcome":"refused","nowhere":null})",
       "unknown variant `nowhere`, expected one of `no_route`, `nothing_compactable`, `already_running`, "
       "`leg_unavailable`, `no_shrink`, `failed`"},
      {R"({"outcome":"shrunk"})",
       "unknown variant `shrunk`, expected one of `ok`, `no_shrink`, `refused`, `failed`"},
      {R"({"shrank_by":1})", "missing field `outcome`"},
      {"true", "invalid type: boolean `true`, expected internally tagged enum AttemptOutcome"},
  });
  // Built in code instead of read from text, which covers a reason that no row above writes.
  EXPECT_EQ(json::to_json(AttemptOutcome::refused(CompactionReason::NothingCompactable)),
            R"({"outcome":"refused","nothing_compactable":null})");
}

// Seven endings keep their word and fields. The other three become `error` with their own word as
// the code and an empty message, so ProtocolMismatch{3, 4} loses both version numbers on the way
// into the journal.
TEST(TurnEndRecords, RelayEndBecomesJournalEnd) {
  struct Case {
    EndReason relay;
    const char* journal;
  } cases[] = {
      {end_reason::Completed{}, R"({"reason":"completed"})"},
      {end_reason::Aborted{AbortCause::Hook}, R"({"reason":"aborted","cause":"hook"})"},
      {end_reason::Blocked{BlockKind::RateLimited}, R"({"reason":"blocked","blocked":"rate_limited"})"},
      {end_reason::Error{"context_exceeded", "too long"},
       R"({"reason":"error","code":"context_exceeded","message":"too long"})"},
      {end_reason::MaxTokens{}, R"({"reason":"max_tokens"})"},
      {end_reason::Interrupted{}, R"({"reason":"interrupted"})"},
      {end_reason::Superseded{}, R"({"reason":"superseded"})"},
      {end_reason::Disconnected{}, R"({"reason":"error","code":"disconnected","message":""})"},
      {end_reason::ApprovalExpired{}, R"({"reason":"error","code":"approval_expired","message":""})"},
      {end_reason::ProtocolMismatch{3, 4}, R"({"reason":"error","code":"protocol_mismatch","message":""})"},
  };
  for (const auto& c : cases) {
    JournalEndReason j = to_journal_end(c.relay);
    EXPECT_EQ(json::to_json(j), c.journal);
    // Back to the relay's form: same word and fields; relay-only endings stay errors.
    auto back = to_relay_end(j);
    // The conversion back returns something that may be empty, so this has to stop the test before
    // the dereference below. It must hold a value for all ten endings in the table.
    ASSERT_TRUE(back.has_value());
    // Compared with the journal text and not with the relay ending the case began with:
    // Disconnected comes back as an error with code `disconnected`, so the round trip does not
    // restore it.
    EXPECT_EQ(json::to_json(*back), c.journal);
  }
}

// Each pair holds a written text and the comma-separated keys expected in it, in order. The order
// is the tag first and then the fields as declared, which a comparison of parsed objects would not
// notice.
TEST(TurnEndRecords, GoldenTextsParseInPythonInDeclarationOrder) {
  std::vector<std::pair<std::string, std::string>> written = {
      {json::to_json(EndReason(end_reason::Error{"c", "m"})), "reason,code,message"},
      {json::to_json(EndReason(end_reason::ProtocolMismatch{1, 2})), "reason,client,server"},
      {json::to_json(EndReason(end_reason::Blocked{BlockKind::CreditsExhausted})), "reason,blocked"},
      {json::to_json(AttemptOutcome(attempt::Ok{7})), "outcome,shrank_by"},
      {json::to_json(AttemptOutcome::failed(CompactionReason::LegUnavailable)), "outcome,leg_unavailable"},
  };
  EXPECT_EQ(written[0].first, R"({"reason":"error","code":"c","message":"m"})");
  EXPECT_EQ(written[1].first, R"({"reason":"protocol_mismatch","client":1,"server":2})");
  drav::test::expect_python_key_orders(written);
}

// A json::Value keeps its keys sorted, so `client` comes before `reason` here, whereas writing the
// same ending directly to text puts `reason` first. Code that compares written texts has to know
// which route made them.
TEST(TurnEndRecords, ValueTargetKeepsSortedKeys) {
  json::Value v;
  json::to_json(EndReason(end_reason::ProtocolMismatch{1, 2}), v);
  EXPECT_EQ(json::write_value_text(v), R"({"client":1,"reason":"protocol_mismatch","server":2})");
  // No previous end is written as null.
  EXPECT_EQ(json::to_json(std::optional<EndReason>()), "null");
}

}  // namespace

namespace {

// Writing never fails: a code holding broken UTF-8 goes out with U+FFFD per bad sequence, on
// both targets, and reads back.
TEST(TurnEndRecords, BrokenUtf8IsWrittenAsReplacementCharacters) {
  using namespace drav;
  using namespace drav::relay;
  // The literal is split after \xff because a hex escape takes in every hex digit that follows,
  // and `b` is one. The code holds two bad sequences: the lone byte FF, and E2 82, which is a
  // three-byte character cut short. The message holds C3 A9, a valid character that must pass
  // through unchanged.
  EndReason e = end_reason::Error{"a\xff" "b\xe2\x82", "ok \xc3\xa9"};
  // EF BF BD is U+FFFD in UTF-8. The two bytes E2 82 count as one bad sequence and give one
  // replacement, not two.
  const std::string want = "{\"reason\":\"error\",\"code\":\"a\xef\xbf\xbd" "b\xef\xbf\xbd\",\"message\":\"ok \xc3\xa9\"}";
  EXPECT_EQ(json::to_json(e), want);
  json::Value v;
  json::to_json(e, v);
  EXPECT_EQ(json::write_value_text(v),
            "{\"code\":\"a\xef\xbf\xbd" "b\xef\xbf\xbd\",\"message\":\"ok \xc3\xa9\",\"reason\":\"error\"}");
  // Reading back succeeds but yields the replacement characters and not the original bytes, so a
  // record with broken text does not survive a round trip unchanged.
  auto back = json::from_json<EndReason>(want);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::get<end_reason::Error>(*back).code, "a\xef\xbf\xbd" "b\xef\xbf\xbd");
}

}  // namespace
