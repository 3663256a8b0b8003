// The text and value writers of every payload record and label, byte for byte.
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent/relay_client/wire/records/written_form.h"
#include "agent/relay_client/wire/session_event.h"
#include "agent/relay_client/wire/wire_message.h"
#include "agent/relay_client/wire/wire_msg.h"
#include "app/agent/relay_client/wire/records/record_registry.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"
#include "support/test_dirs.h"

namespace {

using namespace drav;
using namespace drav::relay;

// One record's expected output with its two writers held as callables, so that records of
// unrelated types can share one table.
struct Golden {
  std::string name;
  std::function<void(std::string&)> write;
  std::function<void(json::Value&)> value;
  std::string text;       // the text writer's bytes
  std::string as_value;   // the value printed, keys in byte order; empty: same as text
};

// Wraps a record of any type that has both a write and a to_value overload. The type is deduced
// from the argument, so the rows build the variant explicitly: JournalEndReason(Completed{}) tests
// the writer of the variant, tag included, and not that of the bare alternative.
template <class T>
Golden g(std::string name, T record, std::string text, std::string as_value = {}) {
  // Both lambdas hold their own copy of the record. The argument is gone when this function
  // returns, long before the test calls them, so a capture by reference would dangle.
  return Golden{std::move(name), [record](std::string& out) { write(record, out); },
                [record](json::Value& v) { to_value(record, v); }, std::move(text), std::move(as_value)};
}

// Rows give the text in the writer's own field order, with the tag first where there is one. The
// second text is the same object with its keys sorted at every depth, and is left out where the
// two orders agree, as with {"arm":...,"text":...}. When adding a row, sort nested objects as
// well: the `runtime` object inside `projections` changes order too.
std::vector<Golden> records() {
  using namespace end_reason;
  // The cast has to come before the shift, since shifting a 64-bit integer by 64 is undefined.
  // Used below, 2^64 * 1000 + 7 gives 18446744073709551616007, a time too wide for 64 bits.
  // `mtime_ns` is written as a decimal string, even for zero, while `hash64` stays a plain number
  // up to the full 64 bits.
  const unsigned __int128 two_to_64 = static_cast<unsigned __int128>(1) << 64;
  return {
      g("end completed", JournalEndReason(Completed{}), R"({"reason":"completed"})"),
      g("end aborted", JournalEndReason(Aborted{AbortCause::User}), R"({"reason":"aborted","cause":"user"})",
        R"({"cause":"user","reason":"aborted"})"),
      g("end blocked", JournalEndReason(Blocked{BlockKind::RateLimited}), R"({"reason":"blocked","blocked":"rate_limited"})",
        R"({"blocked":"rate_limited","reason":"blocked"})"),
      g("end error", JournalEndReason(end_reason::Error{"", ""}), R"({"reason":"error","code":"","message":""})",
        R"({"code":"","message":"","reason":"error"})"),
      g("end max_tokens", JournalEndReason(MaxTokens{}), R"({"reason":"max_tokens"})"),
      g("end interrupted", JournalEndReason(Interrupted{}), R"({"reason":"interrupted"})"),
      g("end superseded", JournalEndReason(Superseded{}), R"({"reason":"superseded"})"),
      g("notice repaired", TypedNotice(notice::TurnRepaired{2}), R"({"notice":"turn_repaired","dangling_calls":2})",
        R"({"dangling_calls":2,"notice":"turn_repaired"})"),
      g("notice closed", JournalTypedNotice(notice::ToolCallClosed{"read", "c1"}),
        R"({"notice":"tool_call_closed","name":"read","call_id":"c1"})",
        R"({"call_id":"c1","name":"read","notice":"tool_call_closed"})"),
      g("notice quarantined", TypedNotice(notice::LineQuarantined{7, 90}),
        R"({"notice":"line_quarantined","at_line":7,"bytes":90})", R"({"at_line":7,"bytes":90,"notice":"line_quarantined"})"),
      g("notice predates", TypedNotice(notice::HistoryPredatesJournal{~0ull}),
        R"({"notice":"history_predates_journal","messages":18446744073709551615})",
        R"({"messages":18446744073709551615,"notice":"history_predates_journal"})"),
      g("nudge unchanged", TypedNotice(notice::NudgeStopped{NudgeRung::TwoNotices, false}),
        R"({"notice":"nudge_stopped","rung":"two_notices"})"),
      g("nudge changed", TypedNotice(notice::NudgeStopped{NudgeRung::PromisesPastTheLimit, true}),
        R"({"notice":"nudge_stopped","rung":"promises_past_the_limit","changed":true})",
        R"({"changed":true,"notice":"nudge_stopped","rung":"promises_past_the_limit"})"),
      g("op append", SurfaceOp(surface_op::Append{}), R"({"op":"append"})"),
      g("op replace", SurfaceOp(surface_op::Replace{0, 0, 0}), R"({"op":"replace","start":0,"end":0,"shadows":0})",
        R"({"end":0,"op":"replace","shadows":0,"start":0})"),
      g("op none", SurfaceOp(surface_op::None{}), R"({"op":"none"})"),
      g("settled decision",
        SettledEvent(settled::Decision{"k", "t", DecisionSource::ToolApproval, 5, DecisionState::Confirmed}),
        R"({"settled":"decision","key":"k","text":"t","source":"tool_approval","at":5,"state":"confirmed"})",
        R"({"at":5,"key":"k","settled":"decision","source":"tool_approval","state":"confirmed","text":"t"})"),
      g("settled answer without custom", SettledEvent(settled::QuestionAnswer{"k", "q1", "Which?", {"a", "b"}, std::nullopt, 9}),
        R"({"settled":"question_answer","key":"k","question_id":"q1","question":"Which?","selected":["a","b"],"custom":null,"at":9})",
        R"({"at":9,"custom":null,"key":"k","question":"Which?","question_id":"q1","selected":["a","b"],"settled":"question_answer"})"),
      g("settled port fact", SettledEvent(settled::EnvironmentFact{EnvKey::port("8080"), "v", "e", 1}),
        R"({"settled":"environment_fact","key":{"port":"8080"},"value":"v","evidence":"e","at":1})",
        R"({"at":1,"evidence":"e","key":{"port":"8080"},"settled":"environment_fact","value":"v"})"),
      g("settled branch fact", SettledEvent(settled::EnvironmentFact{env_key::Branch{}, "main", "git", 2}),
        R"({"settled":"environment_fact","key":"branch","value":"main","evidence":"git","at":2})",
        R"({"at":2,"evidence":"git","key":"branch","settled":"environment_fact","value":"main"})"),
      g("memory stored", MemoryOutcome(memory_outcome::Stored{"w", 5}), R"({"outcome":"stored","what":"w","at":5})",
        R"({"at":5,"outcome":"stored","what":"w"})"),
      g("memory impossible", MemoryOutcome(memory_outcome::Impossible{"w", "r", 6}),
        R"({"outcome":"impossible","what":"w","reason":"r","at":6})", R"({"at":6,"outcome":"impossible","reason":"r","what":"w"})"),
      g("memory obligation", MemoryObligation{"remember", 3}, R"({"what":"remember","at":3})", R"({"at":3,"what":"remember"})"),
      g("ask answered", AskEnd(ask_end::Answered{{AskAnswer{"q", {"x"}, std::nullopt}, AskAnswer{"r", {}, "typed"}}}),
        R"({"end":"answered","answers":[{"id":"q","selected":["x"]},{"id":"r","selected":[],"custom":"typed"}]})",
        R"({"answers":[{"id":"q","selected":["x"]},{"custom":"typed","id":"r","selected":[]}],"end":"answered"})"),
      g("ask settled", AskEnd(ask_end::AlreadySettled{4}), R"({"end":"already_settled","at":4})", R"({"at":4,"end":"already_settled"})"),
      g("ask abandoned", AskEnd(ask_end::Abandoned{}), R"({"end":"abandoned"})"),
      g("ask no answerer", AskEnd(ask_end::NoAnswerer{}), R"({"end":"no_answerer"})"),
      g("ask expired", AskEnd(ask_end::Expired{30000}), R"({"end":"expired","after_ms":30000})",
        R"({"after_ms":30000,"end":"expired"})"),
      g("ask delegated", AskEnd(ask_end::DelegatedCaller{}), R"({"end":"delegated_caller"})"),
      g("attempt ok", AttemptOutcome(attempt::Ok{0}), R"({"outcome":"ok","shrank_by":0})"),
      g("attempt no shrink", AttemptOutcome(attempt::NoShrink{}), R"({"outcome":"no_shrink"})"),
      g("attempt refused", AttemptOutcome::refused(CompactionReason::NoRoute), R"({"outcome":"refused","no_route":null})",
        R"({"no_route":null,"outcome":"refused"})"),
      g("attempt failed", AttemptOutcome::failed(CompactionReason::Failed), R"({"outcome":"failed","failed":null})",
        R"({"failed":null,"outcome":"failed"})"),
      g("observation absent", Observation(observation::Absent{}), R"({"obs":"absent"})"),
      g("observation zero time", Observation(FileVersion{3, 0, 16919744041952114874ull}),
        R"({"obs":"present","len":3,"mtime_ns":"0","hash64":16919744041952114874})",
        R"({"hash64":16919744041952114874,"len":3,"mtime_ns":"0","obs":"present"})"),
      g("observation wide time", Observation(FileVersion{1, two_to_64 * 1000 + 7, 0}),
        R"({"obs":"present","len":1,"mtime_ns":"18446744073709551616007","hash64":0})",
        R"({"hash64":0,"len":1,"mtime_ns":"18446744073709551616007","obs":"present"})"),
      g("target local", TargetKey{target_scope::Local{}, "/p/a.txt"}, R"({"scope":"local","path":"/p/a.txt"})",
        R"({"path":"/p/a.txt","scope":"local"})"),
      g("target remote", TargetKey{std::string("box"), "/p"}, R"({"scope":{"remote":"box"},"path":"/p"})",
        R"({"path":"/p","scope":{"remote":"box"}})"),
      g("projections", Projections{RuntimeContext{"/w", "m", "a", "s", "d"}},
        R"({"runtime":{"cwd":"/w","model":"m","approval_policy":"a","sandbox_policy":"s","delegation_scope":"d"}})",
        R"({"runtime":{"approval_policy":"a","cwd":"/w","delegation_scope":"d","model":"m","sandbox_policy":"s"}})"),
      g("wall note", WallNote{"c", "n", "p"}, R"({"current_work":"c","next_step":"n","pending_jobs":"p"})"),
      g("logged call", LoggedToolCall{"c", "read", R"({"path":"a"})"},
        R"({"call_id":"c","name":"read","arguments":"{\"path\":\"a\"}"})",
        R"({"arguments":"{\"path\":\"a\"}","call_id":"c","name":"read"})"),
      g("usage", Usage{10, 20}, R"({"prompt":10,"completion":20})", R"({"completion":20,"prompt":10})"),
      g("empty todo list", TodoList{}, R"({"items":[],"rev":0,"opened_at":0})", R"({"items":[],"opened_at":0,"rev":0})"),
      g("todo list", TodoList{{TodoItem{"a", TodoStatus::InProgress}}, 2, 7},
        R"({"items":[{"content":"a","status":"in_progress"}],"rev":2,"opened_at":7})",
        R"({"items":[{"content":"a","status":"in_progress"}],"opened_at":7,"rev":2})"),
      g("goal", Goal{"ship", GoalStatus::Paused, 1, 2, 3, true, 4},
        R"({"objective":"ship","status":"paused","rev":1,"round":2,"max_rounds":3,"armed":true,"opened_at":4})",
        R"({"armed":true,"max_rounds":3,"objective":"ship","opened_at":4,"rev":1,"round":2,"status":"paused"})"),
      g("goal unarmed", Goal{"", GoalStatus::Complete, 0, 0, 0, false, 0},
        R"({"objective":"","status":"complete","rev":0,"round":0,"max_rounds":0,"armed":false,"opened_at":0})",
        R"({"armed":false,"max_rounds":0,"objective":"","opened_at":0,"rev":0,"round":0,"status":"complete"})"),
      g("goal event without goal", se::GoalSet{}, R"({"goal":null})"),
      g("answer without custom", AskAnswer{"q", {}, std::nullopt}, R"({"id":"q","selected":[]})"),
      g("checkpoint model", CompactionCheckpoint::model_written("s"), R"({"arm":"ModelWritten","text":"s"})"),
      g("checkpoint floor", CompactionCheckpoint::deterministic_floor(""), R"({"arm":"DeterministicFloor","text":""})"),
      g("escapes", std::string("a\tb\x01\"c\\d/\xc3\xa9\x7f\x0b\x1f\b\f\n\r"),
        "\"a\\tb\\u0001\\\"c\\\\d/\xc3\xa9\x7f\\u000b\\u001f\\b\\f\\n\\r\""),
      g("wire two members", WireMessage{"user", "hi", std::nullopt, {}, {}, {}, ToolOutcome::Ok, MsgSource::User},
        R"({"role":"user","content":"hi"})", R"({"content":"hi","role":"user"})"),
      g("wire all members",
        WireMessage{"tool", "out", "c1", {WireToolCall{"i", "n", "{}"}}, {WireImage{"image/png", "AA=="}},
                    {WireFile{"text/plain", "YQ==", "a.txt"}}, ToolOutcome::Denied, MsgSource::HarnessProjection},
        R"({"role":"tool","content":"out","tool_call_id":"c1","tool_calls":[{"id":"i","name":"n","arguments":"{}"}],)"
        R"("images":[{"media_type":"image/png","data_b64":"AA=="}],"files":[{"media_type":"text/plain","data_b64":"YQ==","name":"a.txt"}],)"
        R"("outcome":"denied","source":"harness_projection"})",
        R"({"content":"out","files":[{"data_b64":"YQ==","media_type":"text/plain","name":"a.txt"}],)"
        R"("images":[{"data_b64":"AA==","media_type":"image/png"}],"outcome":"denied","role":"tool",)"
        R"("source":"harness_projection","tool_call_id":"c1","tool_calls":[{"arguments":"{}","id":"i","name":"n"}]})"),
      g("wire failed outcome", WireMessage{"tool", "", std::nullopt, {}, {}, {}, ToolOutcome::Failed, MsgSource::User},
        R"({"role":"tool","content":"","outcome":"failed"})", R"({"content":"","outcome":"failed","role":"tool"})"),
  };
}

// Each record is checked three ways: the text writer's bytes, the value writer's printed form, and
// the text parsed again against the value. The last check ties the two expected strings together,
// so a slip in one of them cannot go unnoticed.
TEST(WrittenForm, RecordsByteForByte) {
  for (const auto& c : records()) {
    SCOPED_TRACE(c.name);
    // The buffer starts filled, so a writer that clears or overwrites it instead of appending
    // fails. Callers can then build a larger text in one string.
    std::string out = "prefix,";
    c.write(out);
    EXPECT_EQ(out, "prefix," + c.text) << "text writer appends to the caller's buffer";
    json::Value v;
    c.value(v);
    // An empty `as_value` stands for "same as text", so a row whose sorted form differs must spell
    // it out.
    EXPECT_EQ(json::write_value_text(v), c.as_value.empty() ? c.text : c.as_value);
    // The value holds what the text says.
    auto parsed = json::parse_value(c.text);
    ASSERT_TRUE(parsed) << parsed.error().text();
    // Compares contents and not key order, which the parsed value no longer keeps. A number
    // written as a string on one side only would differ here.
    EXPECT_EQ(*parsed, v);
  }
}

// Writes the first n enumerators by casting 0 to n-1, so E must number its values from 0 without
// gaps and n must not exceed their count. The result is in enumerator order, quotes included.
template <class E>
std::vector<std::string> all_words(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    // A fresh string for each word, because the writers append.
    std::string s;
    write(static_cast<E>(i), s);
    json::Value v;
    to_value(static_cast<E>(i), v);
    // The text and value writers must agree on each label. This is checked here, so the callers
    // need compare only one list.
    EXPECT_EQ(json::write_value_text(v), s);
    out.push_back(s);
  }
  return out;
}

// The expected lists are in enumerator order, and the number passed is the size of the set. A new
// enumerator therefore needs a larger count as well as its word: with the old count it would not
// be written here at all, and nothing would fail.
TEST(WrittenForm, Labels) {
  using V = std::vector<std::string>;
  EXPECT_EQ(all_words<AbortCause>(4), (V{"\"user\"", "\"parent\"", "\"hook\"", "\"disposed\""}));
  EXPECT_EQ(all_words<BlockKind>(4), (V{"\"question\"", "\"credits_exhausted\"", "\"rate_limited\"", "\"deadline\""}));
  EXPECT_EQ(all_words<ApprovalDecision>(4), (V{"\"allowed_once\"", "\"rejected\"", "\"cancelled\"", "\"unavailable\""}));
  EXPECT_EQ(all_words<WallNoteReason>(4), (V{"\"host_clock\"", "\"credits\"", "\"step_budget\"", "\"continuation_cap\""}));
  EXPECT_EQ(all_words<DowngradeKind>(6), (V{"\"unverified\"", "\"fabricated\"", "\"promised\"", "\"unconfirmed\"",
                                            "\"words_only\"", "\"unviewed\""}));
  EXPECT_EQ(all_words<NudgeRung>(2), (V{"\"two_notices\"", "\"promises_past_the_limit\""}));
  EXPECT_EQ(all_words<AttemptScope>(2), (V{"\"step\"", "\"turn\""}));
  EXPECT_EQ(all_words<OverBudgetKind>(2), (V{"\"silence\"", "\"thinking\""}));
  EXPECT_EQ(all_words<GoalStatus>(4), (V{"\"active\"", "\"paused\"", "\"blocked\"", "\"complete\""}));
  EXPECT_EQ(all_words<TodoStatus>(3), (V{"\"pending\"", "\"in_progress\"", "\"completed\""}));
  EXPECT_EQ(all_words<DecisionSource>(4),
            (V{"\"user_message\"", "\"approved_plan\"", "\"tool_approval\"", "\"model_recorded\""}));
  EXPECT_EQ(all_words<DecisionState>(2), (V{"\"proposed\"", "\"confirmed\""}));
  EXPECT_EQ(all_words<CompactionReason>(6), (V{"\"no_route\"", "\"nothing_compactable\"", "\"already_running\"",
                                               "\"leg_unavailable\"", "\"no_shrink\"", "\"failed\""}));
  EXPECT_EQ(all_words<ToolOutcome>(3), (V{"\"ok\"", "\"failed\"", "\"denied\""}));
  EXPECT_EQ(all_words<MsgSource>(2), (V{"\"user\"", "\"harness_projection\""}));

  // A key is a bare word unless it carries data: `port` holds a string and becomes an object with
  // one member, {"port":"22"}. The number stays a string in JSON.
  std::vector<std::pair<EnvKey, std::string>> keys = {
      {env_key::WorkingRoot{}, "\"working_root\""}, {env_key::Remote{}, "\"remote\""},
      {env_key::Branch{}, "\"branch\""},            {env_key::ShellDialect{}, "\"shell_dialect\""},
      {env_key::PathSeparator{}, "\"path_separator\""}, {EnvKey::port("22"), R"({"port":"22"})"},
      {env_key::BuildCommand{}, "\"build_command\""}};
  // The writer is called on the variant itself, so each alternative is reached through its
  // dispatch.
  for (const auto& [k, want] : keys) {
    std::string s;
    write(k, s);
    EXPECT_EQ(s, want);
  }
  std::string local, remote;
  // The scope follows the same pattern: local is a bare word, and a host name, held as a plain
  // string, becomes {"remote":"h"}.
  write(TargetScope(target_scope::Local{}), local);
  write(TargetScope(std::string("h")), remote);
  EXPECT_EQ(local, "\"local\"");
  EXPECT_EQ(remote, R"({"remote":"h"})");
}

// Two writes of one record into separate buffers must match byte for byte, so writing neither
// changes the record nor depends on an earlier write. The sample has a nested list and an optional
// that is set, to reach the longer paths.
TEST(WrittenForm, SameRecordSameBytes) {
  const AskEnd e = ask_end::Answered{{AskAnswer{"q", {"x", "y"}, "c"}}};
  std::string a, b;
  write(e, a);
  write(e, b);
  EXPECT_EQ(a, b);
}

// A protocol message and its stored twin meet through the value form; missing members read back
// as their defaults.
TEST(WrittenForm, WireMessageBecomesTheStoredMessage) {
  // The two extremes: a message with every optional member at its default, whose written form has
  // just `role` and `content`, and one with every member set away from its default. The first
  // shows that omitted members return as defaults, the second that none is lost on the way.
  const std::vector<WireMessage> messages = {
      WireMessage{"user", "hi", std::nullopt, {}, {}, {}, ToolOutcome::Ok, MsgSource::User},
      WireMessage{"tool", "out", "c1", {WireToolCall{"i", "n", "{}"}}, {WireImage{"image/png", "AA=="}},
                  {WireFile{"text/plain", "YQ==", "a.txt"}}, ToolOutcome::Denied, MsgSource::HarnessProjection},
  };
  for (const auto& m : messages) {
    // The protocol type is turned into a value and the stored type reads that value. The value's
    // sorted keys do not matter, as members are found by name.
    auto stored = stored::WireMsg::from_value(wire_message_to_value(m));
    ASSERT_TRUE(stored) << stored.error().text();
    std::string a, b;
    write_wire_message(m, a);
    stored::WireMsg::write(*stored, b);
    // Comparing the texts and not the objects, since the two types are distinct. Equal bytes also
    // mean that both writers leave out the same members and use the same order.
    EXPECT_EQ(a, b);
  }
  // `role` alone is enough to read a stored message; the missing content becomes an empty string,
  // the lists are empty, the outcome is Ok and the source is User.
  auto bare = stored::WireMsg::from_json(R"({"role":"user"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (stored::WireMsg{"user", "", std::nullopt, {}, {}, {}, stored::ToolOutcome::Ok, stored::MsgSource::User}));
}

// The corpus of canonical lines: each reads and writes back as itself on both writers.
TEST(WrittenForm, GoldenCorpusRoundTrips) {
  // The path is built from the source directory given at build time, so the test does not depend
  // on the directory it is run from.
  std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/records/written_forms.txt");
  ASSERT_TRUE(in) << "tests/fixtures/records/written_forms.txt";
  std::size_t lines = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with # are notes in the corpus and are not counted.
    if (line.empty() || line[0] == '#') continue;
    // A line has three columns parted by tabs: type, canonical text, sorted text. JSON strings
    // write a tab as \t, so a raw tab cannot be part of compact JSON.
    auto tab1 = line.find('\t');
    auto tab2 = line.find('\t', tab1 + 1);
    // One check covers both tabs. Without a first tab, tab1 is npos and tab1 + 1 wraps to 0, so
    // the second search scans the whole line and finds nothing either.
    ASSERT_NE(tab2, std::string::npos) << line;
    // For a line of T, tab, {}, tab, {} the tabs stand at 1 and 4: the type is the first
    // character, the text the 2 characters from 2 on, and the sorted form the rest from 5.
    const std::string type = line.substr(0, tab1), text = line.substr(tab1 + 1, tab2 - tab1 - 1),
                      sorted = line.substr(tab2 + 1);
    SCOPED_TRACE(type + " " + text);
    // The type name from the file selects the reader at run time. An empty result means that no
    // reader is known under that name, so a misspelled type fails instead of being passed over.
    auto rw = drav::test::golden_round_trip(type, text);
    ASSERT_TRUE(rw.has_value()) << "no reader for " << type;
    // The first of the pair is the text writer's output, the second the printed value. Unlike the
    // table above, the corpus must give the sorted form even where it equals the text.
    EXPECT_EQ(rw->first, text);
    EXPECT_EQ(rw->second, sorted);
    ++lines;
  }
  // A corpus with nothing but blank lines and notes would otherwise pass without a single check.
  EXPECT_GT(lines, 0u);
}

}  // namespace
