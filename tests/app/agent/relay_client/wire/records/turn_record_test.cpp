// Turn records as rows carry them, the compaction checkpoint and the event frame's "ev" words.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent/relay_client/wire/session_event.h"
#include "app/agent/relay_client/wire/records/record_checks.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_rows;
using drav::test::reads_as;

// The ten words a record may carry, in the order the refusals list them. The text is compared
// whole, so a word added, dropped or moved on the reader's side fails each row here that expects
// an unknown variant.
const std::string kTenWordText =
    "one of `turn_start`, `user_message`, `system_message`, `assistant_message`, `tool_result`, "
    "`compaction_summary`, `settled`, `todo`, `memory_obligation`, `memory_outcome`";

// Each row pairs an input with either its canonical text, wrapped in reads_as, or the exact error.
// Keys may come in any order and unknown keys are skipped, but writing puts `ev` first. Optional
// fields differ: `projections` and `error` take null as absent, while `sections` refuses null and,
// when empty, is left out on writing. An empty `error` string is not an absent one and is written
// back.
TEST(TurnRecord, RecordFieldsDefaultsAndOmissions) {
  // The numbers mark the edges of u64. 18446744073709551615 is the largest and survives unrounded,
  // -1 is an integer outside the range and so an invalid value, and 1.5 is an invalid type. An
  // `assistant_message` with no other key is complete, because its text, calls and usage have
  // defaults that are written out.
  check_rows<RecordEvent>({
      {R"({"ev":"user_message","text":"hi"})", reads_as(R"({"ev":"user_message","text":"hi"})")},
      {R"({"text":"hi","ev":"user_message"})", reads_as(R"({"ev":"user_message","text":"hi"})")},
      {R"({"text":"hi","extra":{"a":[1,null]},"ev":"system_message"})", reads_as(R"({"ev":"system_message","text":"hi"})")},
      {R"({"text":"hi"})", "missing field `ev`"},
      {R"({"ev":"step_start","turn":1,"step":1})", "unknown variant `step_start`, expected " + kTenWordText},
      {R"({"ev":"fs_observed"})", "unknown variant `fs_observed`, expected " + kTenWordText},
      {R"({"ev":"User_message","text":"x"})", "unknown variant `User_message`, expected " + kTenWordText},
      {R"({"ev":"turn_start","turn":3,"flags":"f"})", reads_as(R"({"ev":"turn_start","turn":3,"flags":"f"})")},
      {R"({"ev":"turn_start","turn":3,"flags":"f","projections":null,"sections":[]})",
       reads_as(R"({"ev":"turn_start","turn":3,"flags":"f"})")},
      {R"({"ev":"turn_start","turn":3,"flags":"f","sections":["a","b"]})",
       reads_as(R"({"ev":"turn_start","turn":3,"flags":"f","sections":["a","b"]})")},
      {R"({"ev":"turn_start","turn":3,"flags":"f","sections":null})", "invalid type: null, expected a sequence"},
      {R"({"ev":"turn_start","flags":"f"})", "missing field `turn`"},
      {R"({"ev":"turn_start","turn":3})", "missing field `flags`"},
      {R"({"ev":"turn_start","turn":-1,"flags":"f"})", "invalid value: integer `-1`, expected u64"},
      {R"({"ev":"turn_start","turn":1.5,"flags":"f"})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"ev":"turn_start","turn":18446744073709551615,"flags":"f"})",
       reads_as(R"({"ev":"turn_start","turn":18446744073709551615,"flags":"f"})")},
      {R"({"ev":"assistant_message"})",
       reads_as(R"({"ev":"assistant_message","text":"","calls":[],"usage":{"prompt":0,"completion":0}})")},
      {R"({"ev":"tool_result","call_id":"c"})", reads_as(R"({"ev":"tool_result","call_id":"c","content":""})")},
      {R"({"ev":"tool_result","call_id":"c","error":null})", reads_as(R"({"ev":"tool_result","call_id":"c","content":""})")},
      {R"({"ev":"tool_result","call_id":"c","error":""})",
       reads_as(R"({"ev":"tool_result","call_id":"c","content":"","error":""})")},
      {R"({"ev":"todo","list":{"items":[],"rev":0,"opened_at":0}})", "missing field `allow_parallel`"},
      {R"({"ev":"todo","list":{"items":[],"rev":0,"opened_at":0},"allow_parallel":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"ev":"settled","settled":"decision","key":"k","text":"t","source":"user_message","at":1,"state":"proposed"})",
       "missing field `event`"},
      {R"({"ev":"memory_outcome","outcome":{"outcome":"stored","what":"w","at":2}})",
       reads_as(R"({"ev":"memory_outcome","outcome":{"outcome":"stored","what":"w","at":2}})")},
      {R"({"ev":0,"turn":1,"flags":"f"})", "invalid type: integer `0`, expected variant identifier"},
  });
  // Repeated keys are checked apart from the other rows, with false as the last argument. Once
  // text has been parsed into a value only the last of the repeated keys is left, so the duplicate
  // can be refused only when the text is read directly.
  check_rows<RecordEvent>({{R"({"ev":"user_message","ev":"user_message","text":"x"})", "duplicate field `ev`"},
                           {R"({"ev":"user_message","text":"x","text":"y"})", "duplicate field `text`"}},
                          false);
}

// A row is flat: the record's own keys lie between `at` and `surface` instead of in a nested
// object. The second input gives them shuffled, with `surface` first and `seq` last, and the
// canonical order must still come out, with the defaulted `content` filled in. `surface` has no
// default. An array or a string is refused by the row's shape before any field is looked at.
TEST(TurnRecord, RowKeysAroundTheRecord) {
  check_rows<JournalRow>({
      {R"({"seq":1,"at":2,"ev":"user_message","text":"hi","surface":{"op":"append"}})",
       reads_as(R"({"seq":1,"at":2,"ev":"user_message","text":"hi","surface":{"op":"append"}})")},
      {R"({"surface":{"op":"none"},"ev":"tool_result","at":2,"error":"e","call_id":"c","seq":1})",
       reads_as(R"({"seq":1,"at":2,"ev":"tool_result","call_id":"c","content":"","error":"e","surface":{"op":"none"}})")},
      {R"({"seq":1,"at":2,"ev":"user_message","text":"hi"})", "missing field `surface`"},
      {R"({"seq":1,"at":2,"ev":"turn_end","turn":1,"end":{"reason":"completed"},"surface":{"op":"none"}})",
       "unknown variant `turn_end`, expected " + kTenWordText},
      {R"([1,2,"user_message","hi",{"op":"none"}])", "invalid type: sequence, expected struct Record"},
      {R"("row")", "invalid type: string \"row\", expected struct Record"},
  });
}

// The checkpoint is a tag, `arm`, beside its content, `text`, and either may come first.
TEST(TurnRecord, CompactionCheckpoint) {
  using CP = CompactionCheckpoint;
  // The words for `arm` are written in capitalised form, so the snake_case spelling is refused. A
  // two-element array is also accepted, with the arm first and the text second, but it is written
  // back as an object. `text` has no default and takes neither null nor a number.
  check_rows<CP>({
      {R"({"arm":"ModelWritten","text":"s"})", reads_as(R"({"arm":"ModelWritten","text":"s"})")},
      {R"({"text":"s","arm":"DeterministicFloor"})", reads_as(R"({"arm":"DeterministicFloor","text":"s"})")},
      {R"({"x":1,"text":"s","y":null,"arm":"ModelWritten"})", reads_as(R"({"arm":"ModelWritten","text":"s"})")},
      {R"({"arm":"ModelWritten"})", "missing field `text`"},
      {R"({"text":"s"})", "missing field `arm`"},
      {R"({"arm":"model_written","text":"s"})",
       "unknown variant `model_written`, expected `ModelWritten` or `DeterministicFloor`"},
      {R"({"arm":"ModelWritten","text":null})", "invalid type: null, expected a string"},
      {R"({"arm":"ModelWritten","text":5})", "invalid type: integer `5`, expected a string"},
      {"null", "invalid type: null, expected adjacently tagged enum Checkpoint"},
      {R"(["ModelWritten","s"])", reads_as(R"({"arm":"ModelWritten","text":"s"})")},
  });
  // Both the tag and the content are guarded against repeats, even when the repeated tag has the
  // same word.
  check_rows<CP>({{R"({"arm":"ModelWritten","text":"a","text":"b"})", "duplicate field `text`"},
                  {R"({"arm":"ModelWritten","arm":"ModelWritten","text":"b"})", "duplicate field `arm`"}},
                 false);
  // Inside an event the checkpoint keeps its own form under one key. Here `text` precedes `arm`,
  // so the nested reader must hold the text until the arm is known.
  auto summary = json::from_json<RecordEvent>(R"({"ev":"compaction_summary","checkpoint":{"text":"t","arm":"DeterministicFloor"}})");
  ASSERT_TRUE(summary) << summary.error().text();
  // std::get throws if the word led to another alternative, so this line checks the variant as
  // well as its content.
  EXPECT_EQ(std::get<se::CompactionSummary>(*summary).checkpoint, CP::deterministic_floor("t"));
}

TEST(TurnRecord, FrameEventWords) {
  // The order matters twice: a word's position must equal the index of its alternative in the
  // event variant, and the refusal text lists the words in the same order. Insert a new word where
  // its alternative stands.
  const std::vector<std::string> words = {
      "step_start", "system_message", "assistant_message", "wall_note_written", "notice", "completion_downgraded",
      "completion_cap_exhausted", "empty_answer", "leg_note", "thinking_over_budget", "request_attempt", "turn_cost",
      "compaction_start", "prune", "compaction_summary", "compaction_end", "spill", "settled", "todo", "goal",
      "ask_ended", "memory_obligation", "memory_outcome", "approval_asked", "subagent_dispatch", "subagent_state"};
  std::string list = "one of ";
  // The separator goes before each word but the first, giving "one of `step_start`,
  // `system_message`" and so on.
  for (std::size_t i = 0; i < words.size(); ++i) list += (i ? ", `" : "`") + words[i] + "`";
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Each word reaches its own variant's reader: the missing field it names is that variant's.
    auto r = RelaySessionEvent::from_frame("{\"zz\":0,\"ev\":\"" + words[i] + "\"}");
    // A word whose fields all have defaults parses, and then its index is compared. The others
    // must fail on a missing field; rfind from position 0 matches only at the start of the
    // message, so an unknown variant error does not pass.
    if (r) {
      EXPECT_EQ(r->index(), i) << words[i];
    } else {
      EXPECT_EQ(r.error().message.rfind("missing field", 0), 0u) << words[i] << ": " << r.error().message;
    }
  }
  // These words belong to the journal and are no frame events, though `turn_start`, `user_message`
  // and `tool_result` are valid records above. The whole message is compared, which also pins the
  // list built from the words.
  for (const char* journal_only : {"turn_start", "user_message", "tool_result", "fs_observed", "turn_end", "job_settled",
                                   "approval_decided", "tool_progress"}) {
    auto r = RelaySessionEvent::from_frame(std::string("{\"ev\":\"") + journal_only + "\"}");
    ASSERT_FALSE(r) << journal_only;
    EXPECT_EQ(r.error().message, std::string("unknown variant `") + journal_only + "`, expected " + list);
  }
  auto missing = RelaySessionEvent::from_frame(R"({"turn":1})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "missing field `ev`");
  // The payload stands before `ev`, so it is met before its type is known. The error must still
  // name the -1 and the u64 it failed to fit.
  auto notice = RelaySessionEvent::from_frame(R"({"notice":{"notice":"history_predates_journal","messages":-1},"ev":"notice"})");
  ASSERT_FALSE(notice);
  EXPECT_EQ(notice.error().message, "invalid value: integer `-1`, expected u64");
}

}  // namespace
