/*
 * Pins down the written form of journal events and the conversions around it, mostly by comparing
 * exact text. Journal lines go from JSON text through read_journal_line to a JournalLine and back
 * out through write_line; tables of inputs and expected outputs drive most of that. Other tests
 * cover relay events and end reasons, which convert to the journal's own types or are refused, and
 * rows, which are read more strictly than lines. The last tests build short journals with lines_of
 * and check how turns are numbered, found open and closed after an interruption. Error texts are
 * compared too, so rewording a message in the reader breaks tests here.
 */
#include "agent/relay_client/wire/session_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav/core/json/value.h"

namespace drav::relay {
namespace {

// Reads one line and writes it back; "!" + error text when it fails, "" when skipped.
std::string round_trip(const std::string& text) {
  // Reading has three outcomes: an error, no error but no line (skipped), or a line. The failure
  // is tested first because an absent line on its own means the input was skipped, not that it was
  // bad.
  auto r = read_journal_line(text);
  if (r.failed()) return "!" + r.error;
  if (!r.line) return "";
  return write_line(*r.line);
}

// Fixes the member order of a written line: seq, at and ev come first, then the event's own
// members, and surface is last. The line is built in memory rather than parsed, so this checks the
// writer without help from the reader.
TEST(JournalLine, ExampleLineByteForByte) {
  JournalLine l;
  l.seq = 0;
  l.at = 1700000000000;
  l.event = se::UserMessage{"hello"};
  l.surface = surface_op::Append{};
  EXPECT_EQ(write_line(l), R"({"seq":0,"at":1700000000000,"ev":"user_message","text":"hello","surface":{"op":"append"}})");
}

// Every event in its written form: each reads and writes back byte for byte.
const std::vector<std::string> kCorpus = {
    R"({"seq":1,"at":2,"ev":"turn_start","turn":3,"flags":"f","surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"turn_start","turn":3,"flags":"","projections":{"runtime":{"cwd":"/w","model":"m","approval_policy":"a","sandbox_policy":"s","delegation_scope":"d"}},"sections":["a","b"],"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"step_start","turn":3,"step":4294967295,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"user_message","text":"hi \"x\"\n","surface":{"op":"append"}})",
    R"({"seq":1,"at":2,"ev":"system_message","text":"","surface":{"op":"replace","start":1,"end":2,"shadows":3}})",
    R"({"seq":1,"at":2,"ev":"assistant_message","text":"","calls":[],"usage":{"prompt":0,"completion":0},"surface":{"op":"append"}})",
    R"({"seq":1,"at":2,"ev":"assistant_message","text":"t","calls":[{"call_id":"c1","name":"read","arguments":"{}"}],"usage":{"prompt":5,"completion":6},"surface":{"op":"append"}})",
    R"({"seq":1,"at":2,"ev":"tool_result","call_id":"c1","content":"ok","surface":{"op":"append"}})",
    R"({"seq":1,"at":2,"ev":"tool_result","call_id":"c1","content":"","error":"","surface":{"op":"append"}})",
    R"({"seq":1,"at":2,"ev":"fs_observed","call_id":"c","target":{"scope":"local","path":"/a"},"observation":{"obs":"present","len":3,"mtime_ns":"340282366920938463463374607431768211455","hash64":18446744073709551615},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"fs_observed","call_id":"c","target":{"scope":{"remote":"h"},"path":"/a"},"observation":{"obs":"absent"},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"turn_end","turn":3,"end":{"reason":"aborted","cause":"disposed"},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"turn_end","turn":3,"end":{"reason":"error","code":"c","message":"m"},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"wall_note_written","turn":7,"note":{"current_work":"a","next_step":"b","pending_jobs":"c"},"reason":"credits","surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"wall_note_written","turn":7,"note":{"current_work":"a","next_step":"b","pending_jobs":"c"},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"notice","notice":{"notice":"nudge_stopped","rung":"two_notices","changed":true},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"notice","notice":{"notice":"line_quarantined","at_line":4,"bytes":9},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"completion_downgraded","notice":"n","kind":"words_only","surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"completion_downgraded","notice":"n","surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"completion_cap_exhausted","blocks":255,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"empty_answer","attempts":3,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"leg_note","step":1,"budget":"b","repeat":true,"act_first":false,"synthesis":true,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"thinking_over_budget","elapsed_ms":10,"kind":"thinking","surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"request_attempt","scope":"turn","attempt":2,"error":"","surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"turn_cost","legs":0,"input_tokens":1,"output_tokens":2,"cached_input_tokens":3,"credits_milli":1500,"complete":true,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"compaction_start","span":[1,18446744073709551615],"retain_tokens":5,"generation":6,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"prune","prune_seq":9,"before":10,"after":2,"ignorable":true,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"compaction_summary","checkpoint":{"arm":"DeterministicFloor","text":""},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"compaction_end","outcome":{"outcome":"refused","no_route":null},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"compaction_end","outcome":{"outcome":"ok","shrank_by":4},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"spill","call_id":"c","bytes":18446744073709551615,"pruned_to":1,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"settled","event":{"settled":"decision","key":"k","text":"t","source":"approved_plan","at":1,"state":"confirmed"},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"todo","list":{"items":[{"content":"c","status":"in_progress"}],"rev":1,"opened_at":2},"allow_parallel":false,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"goal","goal":null,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"goal","goal":{"objective":"o","status":"paused","rev":1,"round":2,"max_rounds":3,"armed":true,"opened_at":4},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"ask_ended","end":{"end":"expired","after_ms":5},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"memory_obligation","obligation":{"what":"w","at":1},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"memory_outcome","outcome":{"outcome":"impossible","what":"w","reason":"r","at":1},"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"job_settled","job_id":"j","exit_code":null,"signal":null,"timed_out":false,"bytes":0,"spill":null,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"job_settled","job_id":"j","exit_code":-1,"signal":9,"timed_out":true,"bytes":5,"spill":"/s","surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"approval_asked","id":"a","tool":"t","call_id":"c","reason":"r","surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"approval_decided","id":"a","outcome":"unavailable","surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"subagent_dispatch","id":1,"role":"r","deadline_ms":null,"surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"subagent_state","id":1,"state":"s","stop":"done","surface":{"op":"none"}})",
    R"({"seq":1,"at":2,"ev":"tool_progress","call_id":"c","bytes_so_far":7,"tail":"t","surface":{"op":"none"}})",
};

// Covers the reader, the text writer and the value writer with the same samples. The samples
// include edge values, such as 18446744073709551615, the largest u64, which must come back with
// every digit, and optional members both present and absent, such as error on tool_result, where
// an empty string must stay distinct from no error.
TEST(JournalEvents, CorpusReadsAndWritesBackIdentically) {
  std::set<std::string> tags;
  for (const auto& text : kCorpus) {
    SCOPED_TRACE(text);
    auto r = read_journal_line(text);
    ASSERT_FALSE(r.failed()) << r.error;
    ASSERT_TRUE(r.line.has_value());
    // The tag is copied into its own string because r is destroyed at the end of each pass, while
    // the set is read after the loop.
    tags.insert(std::string(r.line->event.tag()));
    EXPECT_EQ(write_line(*r.line), text);
    // The value form holds the same members.
    json::Value v;
    // The value form is compared as parsed JSON rather than as text, so this check is about
    // members and their values; the byte order of the output is already covered by the text
    // comparison above.
    write_line_value(*r.line, v);
    EXPECT_EQ(v, *json::parse_value(text));
  }
  // Counts distinct tags, not samples, since several tags appear more than once in the corpus.
  // When a sample with a new tag is added, this number must go up by one; when the last sample of
  // a tag is removed, the count drops and the test fails.
  EXPECT_EQ(tags.size(), 34u);
}

// Input line -> what it writes back ("!" + the start of the failure text, "" when skipped).
struct Case {
  std::string input;
  std::string want;
};

// Runs a table through round_trip. A want starting with "!" is compared as a prefix, so a case can
// stop at the part of the message that matters; any other want, including the empty one for
// skipped lines, must match in full. A failed ASSERT leaves this function, so the remaining rows
// of that table are not run, but the calling test goes on.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto got = round_trip(c.input);
    if (!c.want.empty() && c.want[0] == '!') {
      // Tells a line that was wrongly skipped apart from one that failed with a different message,
      // which the prefix comparison below reports.
      ASSERT_FALSE(got.empty()) << "skipped";
      EXPECT_EQ(got.substr(0, c.want.size()), c.want) << got;
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

// Common start of the failure text for a line that is valid JSON but does not make a record. It
// carries the "!" that round_trip adds, so a case appends just the specific cause. Text that does
// not parse as JSON gets the shorter "!not JSON: " instead.
const std::string kBad = "!unknown or malformed event (and it did not declare `ignorable: true`, so dropping it would hide a message from the conversation): ";

// Rules for the members around the event. An unknown tag is skipped when ignorable is true, and is
// an error when ignorable is false or absent. A numeric ev is taken as a position in the list of
// tags: 2 reads as user_message and is written back by name, so reordering the tags would change
// what such a line means. The surface and seq members are required, and a negative seq such as -1
// is refused.
TEST(JournalLine, EnvelopeTable) {
  check({
      // Members in another order read the same; an extra member is dropped.
      {R"({"surface":{"op":"append"},"text":"hello","x":1,"ev":"user_message","at":5,"seq":0})",
       R"({"seq":0,"at":5,"ev":"user_message","text":"hello","surface":{"op":"append"}})"},
      // The last of repeated keys wins on lines.
      {R"({"seq":1,"seq":7,"at":5,"ev":"user_message","text":"a","surface":{"op":"append"}})",
       R"({"seq":7,"at":5,"ev":"user_message","text":"a","surface":{"op":"append"}})"},
      // Tags by position.
      {R"({"seq":1,"at":5,"ev":2,"text":"a","surface":{"op":"append"}})",
       R"({"seq":1,"at":5,"ev":"user_message","text":"a","surface":{"op":"append"}})"},
      {R"({"seq":1,"at":5,"ev":"nope","ignorable":true,"surface":{"op":"append"}})", ""},
      {R"({"seq":1,"at":5,"ev":"nope","ignorable":false,"surface":{"op":"append"}})", kBad + "unknown variant `nope`"},
      {R"({"seq":1,"at":5,"ev":"nope","surface":{"op":"append"}})", kBad + "unknown variant `nope`"},
      {R"({"seq":1,"at":5,"ev":"user_message","text":"a"})", kBad + "missing field `surface`"},
      {R"({"at":5,"ev":"user_message","text":"a","surface":{"op":"none"}})", kBad + "missing field `seq`"},
      {R"([1,2])", kBad + "invalid type: sequence, expected struct Record"},
      {R"({"seq":1)", "!not JSON: "},
      {R"({"seq":-1,"at":5,"ev":"user_message","text":"a","surface":{"op":"none"}})", kBad + "invalid value: integer `-1`"},
  });
}

// Shows how absent, null and out-of-range members are treated, which differs by member. For
// turn_start, null projections count as absent, but null sections are an error, and an empty
// sections list is left out on writing. An absent exit_code is written as null, while a null
// budget is dropped. Integers must fit their type: 4294967296 is one past u32 and 256 one past u8,
// and 1.0 is refused as a float even though it is whole.
TEST(JournalEvents, MemberRulesTable) {
  const std::string pre = R"({"seq":1,"at":2,)";
  const std::string post = R"(,"surface":{"op":"none"}})";
  // Wraps an event's own members in a fixed envelope, so a row shows just what varies. It captures
  // pre and post by reference, which works because the lambda is used within this test while both
  // are alive.
  auto L = [&](const std::string& mid) { return pre + mid + post; };
  check({
      {L(R"("ev":"turn_start","turn":1,"flags":"f","projections":null,"sections":[])"), L(R"("ev":"turn_start","turn":1,"flags":"f")")},
      {L(R"("ev":"turn_start","turn":1,"flags":"f","sections":null)"), kBad + "invalid type: null, expected a sequence"},
      {L(R"("ev":"turn_start","turn":1)"), kBad + "missing field `flags`"},
      {L(R"("ev":"turn_start","turn":18446744073709551615,"flags":"")"), L(R"("ev":"turn_start","turn":18446744073709551615,"flags":"")")},
      {L(R"("ev":"turn_start","turn":1.0,"flags":"")"), kBad + "invalid type: floating point `1.0`, expected u64"},
      {L(R"("ev":"step_start","turn":1,"step":4294967296)"), kBad + "invalid value: integer `4294967296`, expected u32"},
      {L(R"("ev":"completion_cap_exhausted","blocks":256)"), kBad + "invalid value: integer `256`, expected u8"},
      {L(R"("ev":"assistant_message")"), L(R"("ev":"assistant_message","text":"","calls":[],"usage":{"prompt":0,"completion":0})")},
      {L(R"("ev":"assistant_message","text":null)"), kBad + "invalid type: null, expected a string"},
      {L(R"("ev":"tool_result","call_id":"c","error":null)"), L(R"("ev":"tool_result","call_id":"c","content":"")")},
      {L(R"("ev":"turn_end","turn":1)"), kBad + "missing field `end`"},
      {L(R"("ev":"turn_end","turn":1,"end":{"reason":"disconnected"})"), kBad + "unknown variant `disconnected`"},
      {L(R"("ev":"goal")"), L(R"("ev":"goal","goal":null)")},
      {L(R"("ev":"job_settled","job_id":"j","timed_out":false,"bytes":0)"), L(R"("ev":"job_settled","job_id":"j","exit_code":null,"signal":null,"timed_out":false,"bytes":0,"spill":null)")},
      {L(R"("ev":"approval_decided","id":"a","outcome":"approve_always")"), kBad + "unknown variant `approve_always`"},
      {L(R"("ev":"compaction_start","span":[1],"retain_tokens":1,"generation":1)"), kBad + "invalid length 1"},
      {L(R"("ev":"compaction_start","span":[1,2,3],"retain_tokens":1,"generation":1)"), kBad + "invalid length"},
      {L(R"("ev":"compaction_start","span":[1,2.0],"retain_tokens":1,"generation":1)"), kBad + "invalid type"},
      {L(R"("ev":"compaction_summary","checkpoint":["ModelWritten","s"])"), L(R"("ev":"compaction_summary","checkpoint":{"arm":"ModelWritten","text":"s"})")},
      {L(R"("ev":"wall_note_written","reason":null)"), kBad + "missing field `turn`"},
      {L(R"("ev":"leg_note","step":1,"budget":null)"), L(R"("ev":"leg_note","step":1,"repeat":false,"act_first":false,"synthesis":false)")},
      {L(R"("ev":"leg_note","step":1,"repeat":null)"), kBad + "invalid type: null, expected a boolean"},
      {L(R"("ev":"thinking_over_budget","kind":"silence","elapsed_ms":3)"), L(R"("ev":"thinking_over_budget","elapsed_ms":3,"kind":"silence")")},
      {L(R"("ev":"todo","list":{"items":[],"rev":1,"opened_at":2},"allow_parallel":null)"), kBad + "invalid type: null, expected a boolean"},
  });
}

// An event may also be written as an array: the tag, then its members by position. The lengths in
// the errors leave out the tag, so ["turn_start",1] is reported as length 1. Trailing members that
// have defaults may be missing: turn_start has 4 elements but is accepted with 3, without
// sections, and assistant_message is accepted with none. A bare string is refused even when it
// names a known tag.
TEST(JournalEvents, PositionalArraysAndTheirLengths) {
  struct A {
    std::string value;
    std::string want;  // "=" + tag, or the start of the error
  };
  std::vector<A> cases = {
      {R"(["turn_start",1,"f",null])", "=turn_start"},
      {R"(["turn_start",1,"f",null,["s"]])", "=turn_start"},
      {R"(["turn_start",1])", "invalid length 1, expected struct variant SessionEvent::TurnStart with 4 elements"},
      {R"(["step_start",1])", "invalid length 1, expected struct variant SessionEvent::StepStart with 2 elements"},
      {R"(["user_message"])", "invalid length 0, expected struct variant SessionEvent::UserMessage with 1 element"},
      {R"(["assistant_message"])", "=assistant_message"},
      {R"(["settled"])", "invalid length 0, expected struct variant SessionEvent::Settled with 1 element"},
      {R"(["todo",{"items":[],"rev":1,"opened_at":2}])", "invalid length 1, expected struct variant SessionEvent::Todo with 2 elements"},
      {R"("user_message")", "invalid type: string \"user_message\", expected internally tagged enum SessionEvent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto v = json::parse_value(c.value);
    ASSERT_TRUE(v.has_value());
    auto e = SessionEvent::from_value_2(*v);
    // The first character picks the branch: "=" means the value must parse and the rest is the
    // expected tag, otherwise want is the start of the error text.
    if (c.want[0] == '=') {
      ASSERT_TRUE(e.has_value()) << e.error().text();
      EXPECT_EQ(e->tag(), c.want.substr(1));
    } else {
      ASSERT_FALSE(e.has_value());
      EXPECT_EQ(e.error().text().substr(0, c.want.size()), c.want) << e.error().text();
    }
  }
}

// A prune has a sequence number of its own besides the one on its line. Here the line is 12 and
// the prune's is 9; the journal writes the latter as prune_seq so that the two do not collide in
// one flat object, and both must survive a round trip.
TEST(JournalLine, PruneKeepsBothNumbers) {
  JournalLine l;
  l.seq = 12;
  l.at = 3;
  l.event = se::Prune{9, 100, 10};
  l.surface = surface_op::None{};
  auto text = write_line(l);
  EXPECT_EQ(text, R"({"seq":12,"at":3,"ev":"prune","prune_seq":9,"before":100,"after":10,"ignorable":true,"surface":{"op":"none"}})");
  auto back = read_journal_line(text);
  ASSERT_TRUE(back.line.has_value()) << back.error;
  EXPECT_EQ(*back.line, l);
  json::Value v;
  write_line_value(l, v);
  // The value writer must apply the same renaming as the text writer, with 9 under prune_seq and
  // 12 under seq.
  EXPECT_EQ(v["prune_seq"], 9);
  EXPECT_EQ(v["seq"], 12);

  // A reader that knows only the event's "seq" member fails the event and so skips the line.
  auto parsed = *json::parse_value(text);
  // Strips the envelope so that what remains is the event alone. If seq stayed, the line's number
  // 12 would be there under the very name the event reader looks for, and the check below would no
  // longer show that the event's own number is missing.
  json::Value event = parsed;
  event.erase("seq");
  event.erase("at");
  event.erase("surface");
  EXPECT_FALSE(SessionEvent::from_value_2(event).has_value());
  // The flag is what lets a reader that cannot make sense of the event skip the line instead of
  // reporting an error, as the envelope table shows for an unknown tag.
  EXPECT_TRUE(parsed["ignorable"].get<bool>());

  // Relay values keep "seq".
  RelaySessionEvent r = se::Prune{9, 100, 10};
  // The relay form has no line number beside it, so the name seq is free for the prune's own 9.
  // The expected text has its keys in alphabetical order, unlike journal lines, whose order is
  // fixed by the writer.
  json::Value rv;
  r.to_value(rv);
  EXPECT_EQ(json::write_value_text(rv), R"({"after":10,"before":100,"ev":"prune","seq":9})");
  auto j = journal_event_from_relay(r);
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(std::get<se::Prune>(*j), (se::Prune{9, 100, 10}));
}

// A relay event and the journal event made from it must give equal JSON values. The samples
// include nested calls, a wrapped notice, an absent deadline and an empty goal, where a conversion
// could easily lose something.
TEST(JournalEvents, RelayEventsConvertThroughValues) {
  std::vector<RelaySessionEvent> events = {
      se::StepStart{3, 4},
      se::AssistantMessage{"t", {{"c", "n", "{}"}}, {1, 2}},
      se::FrameNotice{TypedNotice(notice::ToolCallClosed{"n", "c"})},
      se::SubagentDispatch{1, "r", std::nullopt},
      se::GoalSet{},
  };
  for (const auto& e : events) {
    auto j = journal_event_from_relay(e);
    ASSERT_TRUE(j.has_value());
    json::Value a, b;
    e.to_value(a);
    json::to_json(*j, b);
    EXPECT_EQ(a, b);
  }
  // Relay frames refuse a repeated key, even with equal values, whereas journal lines keep the
  // last one. The next case shows that turn_end, a valid journal tag, is unknown in a relay frame.
  auto frame = RelaySessionEvent::from_frame(R"({"ev":"step_start","turn":1,"turn":1,"step":2})");
  ASSERT_FALSE(frame.has_value());
  EXPECT_NE(frame.error().message.find("duplicate field `turn`"), std::string::npos);
  auto unknown = RelaySessionEvent::from_frame(R"({"ev":"turn_end","turn":1})");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().message.find("unknown variant `turn_end`"), std::string::npos);
}

// Journal end reasons do not cover all the relay ones: completed and aborted convert, while
// disconnected, approval expired and protocol mismatch yield no value. The caller must therefore
// handle an empty result. A refused reason can still be written as a relay value, as the last
// check shows.
TEST(JournalEvents, RelayEndReasons) {
  EXPECT_TRUE(journal_end_from_relay(EndReason(end_reason::Completed{})).has_value());
  EXPECT_TRUE(journal_end_from_relay(EndReason(end_reason::Aborted{AbortCause::Hook})).has_value());
  EXPECT_FALSE(journal_end_from_relay(EndReason(end_reason::Disconnected{})).has_value());
  EXPECT_FALSE(journal_end_from_relay(EndReason(end_reason::ApprovalExpired{})).has_value());
  EXPECT_FALSE(journal_end_from_relay(EndReason(end_reason::ProtocolMismatch{1, 2})).has_value());
  json::Value v;
  relay_end_reason_to_value(EndReason(end_reason::ProtocolMismatch{1, 2}), v);
  EXPECT_EQ(json::write_value_text(v), R"({"client":1,"reason":"protocol_mismatch","server":2})");
}

// Rows accept members in any order and write them back in the journal's order. They are stricter
// than lines: a repeated seq is an error rather than the last one winning, and the tags
// fs_observed and turn_end, which lines accept, are unknown here.
TEST(JournalRows, ReadWriteAndRefusals) {
  auto row = JournalRow::from_content(R"({"surface":{"op":"append"},"text":"hi","ev":"user_message","at":1,"seq":5})");
  ASSERT_TRUE(row.has_value()) << row.error().text();
  std::string out;
  row->write(out);
  EXPECT_EQ(out, R"({"seq":5,"at":1,"ev":"user_message","text":"hi","surface":{"op":"append"}})");

  struct R {
    std::string content;
    std::string want;
  };
  for (const auto& c : std::vector<R>{
           {R"({"seq":5,"seq":5,"at":1,"ev":"user_message","text":"hi","surface":{"op":"append"}})", "duplicate field `seq`"},
           {R"({"seq":5,"at":1,"ev":"fs_observed","call_id":"c","surface":{"op":"append"}})", "unknown variant `fs_observed`"},
           {R"({"seq":5,"at":1,"ev":"turn_end","surface":{"op":"append"}})", "unknown variant `turn_end`"},
           {R"({"seq":5,"at":1,"ev":"user_message","text":"hi"})", "missing field `surface`"},
           {R"({"seq":5,"at":1,"ev":"user_message","text":"hi","surface":{"op":"replace","start":1}})", "missing field `end`"},
       }) {
    SCOPED_TRACE(c.content);
    auto r = JournalRow::from_content(c.content);
    ASSERT_FALSE(r.has_value());
    // Searches the whole message instead of its start, so these cases do not depend on what text
    // comes before the cause.
    EXPECT_NE(r.error().text().find(c.want), std::string::npos) << r.error().text();
  }
}

// A turn_start line survives the trip to a row and back unchanged, including its sections. A prune
// has no row form, so line_to_row can fail even for a valid line and its result must be checked.
TEST(JournalRows, LinesAndRowsConvert) {
  JournalLine l{7, 8, se::TurnStart{2, "f", std::nullopt, {"s"}}, surface_op::None{}};
  auto row = line_to_row(l);
  ASSERT_TRUE(row.has_value()) << row.error().text();
  auto back = row_to_line(*row);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, l);
  JournalLine prune{1, 2, se::Prune{1, 2, 3}, surface_op::None{}};
  EXPECT_FALSE(line_to_row(prune).has_value());
}

// Builds a journal from bare events, numbering lines from 0 with time 0 and no surface. The tests
// below rely on this: three events take 0, 1 and 2, so the next free seq is 3.
std::vector<JournalLine> lines_of(std::vector<SessionEvent> events) {
  std::vector<JournalLine> out;
  std::uint64_t seq = 0;
  for (auto& e : events) out.push_back({seq++, 0, std::move(e), surface_op::None{}});
  return out;
}

// Numbering starts at 1 for an empty journal and follows turn starts, not ends: a start of 7 and
// an end of 9 give 8. A turn stays open until an end with its own number appears, so ending 2
// leaves 3 open, and with 3 and 4 started, ending 3 leaves 4 open.
TEST(JournalEvents, TurnNumberingAndOpenTurn) {
  auto start = [](std::uint64_t t) { return SessionEvent(se::TurnStart{t, "", std::nullopt, {}}); };
  auto end = [](std::uint64_t t) { return SessionEvent(se::TurnEnd{t, end_reason::Completed{}}); };
  EXPECT_EQ(next_turn_number({}), 1u);
  EXPECT_EQ(next_turn_number(lines_of({start(7), end(9)})), 8u);
  EXPECT_EQ(open_turn_after(lines_of({start(3), end(3)})), std::nullopt);
  EXPECT_EQ(open_turn_after(lines_of({start(3), end(2)})), 3u);
  EXPECT_EQ(open_turn_after(lines_of({start(3), start(4), end(3)})), 4u);
}

// Checks the lines made for a journal that stops in the middle of a turn. Call c1 has a result and
// c2 does not, so just c2 gets a made-up result, and the turn end comes after it.
TEST(JournalEvents, UnansweredCallsCloseTheTurn) {
  auto lines = lines_of({
      se::TurnStart{1, "", std::nullopt, {}},
      se::AssistantMessage{"", {{"c1", "read", "{}"}, {"c2", "edit", "{}"}}, {}},
      se::ToolResult{"c1", "ok", std::nullopt},
  });
  auto closing = close_interrupted_turn(lines);
  // Must stop the test on a mismatch, because the entries are indexed below. The middle entry is
  // covered by this count alone.
  ASSERT_EQ(closing.size(), 3u);
  auto& tr = std::get<se::ToolResult>(closing[0].event);
  EXPECT_EQ(tr.call_id, "c2");
  // The result names the tool, edit, rather than the call id, so the name has to be taken from the
  // matching call in the assistant message.
  EXPECT_EQ(tr.content, "<edit was interrupted: Drav stopped before this tool answered, and the conversation was reopened>");
  EXPECT_EQ(tr.error, "interrupted");
  // The new lines continue the journal's numbering, 3 after 0 to 2, so they can be appended as
  // they are. Their time is 0, the same as on the lines passed in.
  EXPECT_EQ(closing[0].seq, 3u);
  EXPECT_EQ(closing[0].at, 0u);
  auto& te = std::get<se::TurnEnd>(closing[2].event);
  EXPECT_TRUE(std::holds_alternative<end_reason::Interrupted>(te.end));

  // With no unanswered call there is nothing to fill in, so the turn end stands alone. Its reason
  // differs as well: aborted with cause disposed here, but interrupted when a call was left
  // without an answer.
  auto none = close_interrupted_turn(lines_of({se::TurnStart{4, "", std::nullopt, {}}}));
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(std::get<se::TurnEnd>(none[0].event).end, JournalEndReason(end_reason::Aborted{AbortCause::Disposed}));
}

}  // namespace
}  // namespace drav::relay
