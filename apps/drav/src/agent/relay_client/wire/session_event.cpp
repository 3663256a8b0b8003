/*
 * Maps session events, relay events and journal lines to and from JSON, and repairs a journal
 * whose last turn was cut off. One descriptor per type drives both reading and writing.
 * Conversions between the relay, row and journal forms write the source to a JSON value and read
 * that value as the target type, so equal key and tag names are what hold the forms together.
 * Journal lines use a changed copy of the event descriptor, because the event's keys lie beside
 * the line's own. For the repair, the open turn is found first, then its unanswered calls, and
 * closing lines are built from both.
 */
#include "agent/relay_client/wire/session_event.h"

#include <map>
#include <set>

#include "drav/core/json/document.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<CompactionCheckpoint>) {
  // The static is built on the first call, and C++ lets only one thread build it, so the returned
  // reference stays valid while the program runs. The other descriptors here follow the same
  // pattern. The numbers in value<0> and value<1> are positions in the variant: reordering its
  // alternatives without changing them would attach the names to the wrong arms.
  static const json::TypeDesc d = json::adjacent<CompactionCheckpoint>("Checkpoint", "arm", "text")
                                      .value<0>("ModelWritten", "ModelWritten")
                                      .value<1>("DeterministicFloor", "DeterministicFloor")
                                      .done();
  return d;
}

namespace session_event {

using json::defaulted;
using json::record;
using json::skip_if_empty;
using json::skip_if_none;

const json::TypeDesc& json_desc(json::Tag<TurnStart>) {
  // An empty sections list is not written, so it must also be defaulted; without that, a turn
  // start written with no sections would fail when read back.
  static const json::TypeDesc d = record<TurnStart>("TurnStart")
                                      .field<&TurnStart::turn>("turn")
                                      .field<&TurnStart::flags>("flags")
                                      .field<&TurnStart::projections>("projections", skip_if_none)
                                      .field<&TurnStart::sections>("sections", defaulted, skip_if_empty)
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<StepStart>) {
  static const json::TypeDesc d =
      record<StepStart>("StepStart").field<&StepStart::turn>("turn").field<&StepStart::step>("step").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<UserMessage>) {
  static const json::TypeDesc d = record<UserMessage>("UserMessage").field<&UserMessage::text>("text").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<SystemMessage>) {
  static const json::TypeDesc d = record<SystemMessage>("SystemMessage").field<&SystemMessage::text>("text").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<AssistantMessage>) {
  // These three may be missing on input but have no skip option, so an empty text or call list is
  // still written out. Adding a skip would change the written form, not what can be read.
  static const json::TypeDesc d = record<AssistantMessage>("AssistantMessage")
                                      .field<&AssistantMessage::text>("text", defaulted)
                                      .field<&AssistantMessage::calls>("calls", defaulted)
                                      .field<&AssistantMessage::usage>("usage", defaulted)
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<ToolResult>) {
  // A result without an error is written with no "error" key at all, while the content is written
  // even when it is empty.
  static const json::TypeDesc d = record<ToolResult>("ToolResult")
                                      .field<&ToolResult::call_id>("call_id")
                                      .field<&ToolResult::content>("content", defaulted)
                                      .field<&ToolResult::error>("error", skip_if_none)
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<FsObserved>) {
  static const json::TypeDesc d = record<FsObserved>("FsObserved")
                                      .field<&FsObserved::call_id>("call_id")
                                      .field<&FsObserved::target>("target")
                                      .field<&FsObserved::observation>("observation")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<TurnEnd>) {
  static const json::TypeDesc d =
      record<TurnEnd>("TurnEnd").field<&TurnEnd::turn>("turn").field<&TurnEnd::end>("end").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<WallNoteWritten>) {
  static const json::TypeDesc d = record<WallNoteWritten>("WallNoteWritten")
                                      .field<&WallNoteWritten::turn>("turn")
                                      .field<&WallNoteWritten::note>("note")
                                      .field<&WallNoteWritten::reason>("reason", skip_if_none)
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Notice>) {
  static const json::TypeDesc d = record<Notice>("Notice").field<&Notice::notice>("notice").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<FrameNotice>) {
  // Carries the same record name and key as Notice, so the outer JSON shape of the two types is
  // the same and only the type behind "notice" can differ.
  static const json::TypeDesc d = record<FrameNotice>("Notice").field<&FrameNotice::notice>("notice").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<CompletionDowngraded>) {
  static const json::TypeDesc d = record<CompletionDowngraded>("CompletionDowngraded")
                                      .field<&CompletionDowngraded::notice>("notice")
                                      .field<&CompletionDowngraded::kind>("kind", skip_if_none)
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<CompletionCapExhausted>) {
  static const json::TypeDesc d = record<CompletionCapExhausted>("CompletionCapExhausted")
                                      .field<&CompletionCapExhausted::blocks>("blocks")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<EmptyAnswer>) {
  static const json::TypeDesc d = record<EmptyAnswer>("EmptyAnswer").field<&EmptyAnswer::attempts>("attempts").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<LegNote>) {
  // An absent budget leaves no key behind. The last three may be missing on input, but are written
  // whatever their value.
  static const json::TypeDesc d = record<LegNote>("LegNote")
                                      .field<&LegNote::step>("step")
                                      .field<&LegNote::budget>("budget", skip_if_none)
                                      .field<&LegNote::repeat>("repeat", defaulted)
                                      .field<&LegNote::act_first>("act_first", defaulted)
                                      .field<&LegNote::synthesis>("synthesis", defaulted)
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<ThinkingOverBudget>) {
  static const json::TypeDesc d = record<ThinkingOverBudget>("ThinkingOverBudget")
                                      .field<&ThinkingOverBudget::elapsed_ms>("elapsed_ms")
                                      .field<&ThinkingOverBudget::kind>("kind")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<RequestAttempt>) {
  static const json::TypeDesc d = record<RequestAttempt>("RequestAttempt")
                                      .field<&RequestAttempt::scope>("scope")
                                      .field<&RequestAttempt::attempt>("attempt")
                                      .field<&RequestAttempt::error>("error")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<TurnCost>) {
  // No field has a skip option, so counts of zero and a false complete still appear in the output.
  static const json::TypeDesc d = record<TurnCost>("TurnCost")
                                      .field<&TurnCost::legs>("legs")
                                      .field<&TurnCost::input_tokens>("input_tokens")
                                      .field<&TurnCost::output_tokens>("output_tokens")
                                      .field<&TurnCost::cached_input_tokens>("cached_input_tokens")
                                      .field<&TurnCost::credits_milli>("credits_milli")
                                      .field<&TurnCost::complete>("complete")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Span>) {
  static const json::TypeDesc d = [] {
    // As a tuple the span has no keys: from 3 and to 9 stand as [3,9]. The order of the two field
    // calls is therefore part of the format, and swapping them would exchange the ends of spans
    // already written.
    json::TypeDesc t = record<Span>("Span").field<&Span::from>("from").field<&Span::to>("to").as_tuple().done();
    // Read as a fixed array of two: its messages say so.
    t.expecting = t.with_elements = "an array of length 2";
    return t;
  }();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<CompactionStart>) {
  static const json::TypeDesc d = record<CompactionStart>("CompactionStart")
                                      .field<&CompactionStart::span>("span")
                                      .field<&CompactionStart::retain_tokens>("retain_tokens")
                                      .field<&CompactionStart::generation>("generation")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Prune>) {
  // This is the form used for a prune inside a plain event value, with its number under "seq". In
  // a journal line prune_line_desc takes its place.
  static const json::TypeDesc d = record<Prune>("Prune")
                                      .field<&Prune::seq>("seq")
                                      .field<&Prune::before>("before")
                                      .field<&Prune::after>("after")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<CompactionSummary>) {
  static const json::TypeDesc d =
      record<CompactionSummary>("CompactionSummary").field<&CompactionSummary::checkpoint>("checkpoint").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<CompactionEnd>) {
  static const json::TypeDesc d = record<CompactionEnd>("CompactionEnd").field<&CompactionEnd::outcome>("outcome").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Spill>) {
  static const json::TypeDesc d = record<Spill>("Spill")
                                      .field<&Spill::call_id>("call_id")
                                      .field<&Spill::bytes>("bytes")
                                      .field<&Spill::pruned_to>("pruned_to")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Settled>) {
  static const json::TypeDesc d = record<Settled>("Settled").field<&Settled::event>("event").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Todo>) {
  static const json::TypeDesc d =
      record<Todo>("Todo").field<&Todo::list>("list").field<&Todo::allow_parallel>("allow_parallel").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<GoalSet>) {
  static const json::TypeDesc d = record<GoalSet>("Goal").field<&GoalSet::goal>("goal").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<AskEnded>) {
  static const json::TypeDesc d = record<AskEnded>("AskEnded").field<&AskEnded::end>("end").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<MemoryObligationSet>) {
  static const json::TypeDesc d =
      record<MemoryObligationSet>("MemoryObligation").field<&MemoryObligationSet::obligation>("obligation").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<MemoryOutcomeSet>) {
  static const json::TypeDesc d =
      record<MemoryOutcomeSet>("MemoryOutcome").field<&MemoryOutcomeSet::outcome>("outcome").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<JobSettled>) {
  static const json::TypeDesc d = record<JobSettled>("JobSettled")
                                      .field<&JobSettled::job_id>("job_id")
                                      .field<&JobSettled::exit_code>("exit_code")
                                      .field<&JobSettled::signal>("signal")
                                      .field<&JobSettled::timed_out>("timed_out")
                                      .field<&JobSettled::bytes>("bytes")
                                      .field<&JobSettled::spill>("spill")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<ApprovalAsked>) {
  static const json::TypeDesc d = record<ApprovalAsked>("ApprovalAsked")
                                      .field<&ApprovalAsked::id>("id")
                                      .field<&ApprovalAsked::tool>("tool")
                                      .field<&ApprovalAsked::call_id>("call_id")
                                      .field<&ApprovalAsked::reason>("reason")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<ApprovalDecided>) {
  static const json::TypeDesc d = record<ApprovalDecided>("ApprovalDecided")
                                      .field<&ApprovalDecided::id>("id")
                                      .field<&ApprovalDecided::outcome>("outcome")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<SubagentDispatch>) {
  static const json::TypeDesc d = record<SubagentDispatch>("SubagentDispatch")
                                      .field<&SubagentDispatch::id>("id")
                                      .field<&SubagentDispatch::role>("role")
                                      .field<&SubagentDispatch::deadline_ms>("deadline_ms")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<SubagentState>) {
  static const json::TypeDesc d = record<SubagentState>("SubagentState")
                                      .field<&SubagentState::id>("id")
                                      .field<&SubagentState::state>("state")
                                      .field<&SubagentState::stop>("stop")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<ToolProgress>) {
  static const json::TypeDesc d = record<ToolProgress>("ToolProgress")
                                      .field<&ToolProgress::call_id>("call_id")
                                      .field<&ToolProgress::bytes_so_far>("bytes_so_far")
                                      .field<&ToolProgress::tail>("tail")
                                      .done();
  return d;
}

// The prune as lines write it: its number beside the line's own under another key, marked
// ignorable so a reader that knows only "seq" skips the line instead of setting it aside.
bool ignorable_sink = false;
// Writing takes its value from here, so a prune line says true every time. Reading puts the value
// found into the sink above, and the event itself keeps no trace of it.
const bool kIgnorableTrue = true;
const json::TypeDesc& prune_line_desc() {
  static const json::TypeDesc d = [] {
    json::TypeDesc t = record<Prune>("Prune")
                           .field<&Prune::seq>("prune_seq")
                           .field<&Prune::before>("before")
                           .field<&Prune::after>("after")
                           .done();
    // Prune has no member for this key, so the field is put together by hand. Its two accessors
    // ignore the object they are given and point at the namespace variables instead.
    json::FieldDesc f;
    f.key = "ignorable";
    f.member = [](void*) -> void* { return &ignorable_sink; };
    f.cmember = [](const void*) -> const void* { return &kIgnorableTrue; };
    f.type = [] () -> const json::TypeDesc& { return json::builtin_desc(json::DescKind::Bool); };
    // A prune line that lacks the marker can still be read.
    f.presence = json::Presence::Defaulted;
    t.fields.push_back(std::move(f));
    t.array_form = false;
    // The field list was changed after done(), so finish has to run again over the final set of
    // fields.
    t.finish();
    return t;
  }();
  return d;
}

}  // namespace session_event

const json::TypeDesc& json_desc(json::Tag<SessionEvent>) {
  // The number in each fields<N> is the position of the alternative in the variant, and the word
  // is what stands under "ev". A new alternative in the middle of the variant shifts all the
  // numbers after it, so both must be changed together. The words are also what stored journals
  // and relay messages are matched by; renaming one makes existing lines with the old word
  // unreadable.
  static const json::TypeDesc d = json::tagged<SessionEvent>("SessionEvent", "ev")
                                      .fields<0>("turn_start")
                                      .fields<1>("step_start")
                                      .fields<2>("user_message")
                                      .fields<3>("system_message")
                                      .fields<4>("assistant_message")
                                      .fields<5>("tool_result")
                                      .fields<6>("fs_observed")
                                      .fields<7>("turn_end")
                                      .fields<8>("wall_note_written")
                                      .fields<9>("notice")
                                      .fields<10>("completion_downgraded")
                                      .fields<11>("completion_cap_exhausted")
                                      .fields<12>("empty_answer")
                                      .fields<13>("leg_note")
                                      .fields<14>("thinking_over_budget")
                                      .fields<15>("request_attempt")
                                      .fields<16>("turn_cost")
                                      .fields<17>("compaction_start")
                                      .fields<18>("prune")
                                      .fields<19>("compaction_summary")
                                      .fields<20>("compaction_end")
                                      .fields<21>("spill")
                                      .fields<22>("settled")
                                      .fields<23>("todo")
                                      .fields<24>("goal")
                                      .fields<25>("ask_ended")
                                      .fields<26>("memory_obligation")
                                      .fields<27>("memory_outcome")
                                      .fields<28>("job_settled")
                                      .fields<29>("approval_asked")
                                      .fields<30>("approval_decided")
                                      .fields<31>("subagent_dispatch")
                                      .fields<32>("subagent_state")
                                      .fields<33>("tool_progress")
                                      .positions()
                                      .done();
  return d;
}

namespace {
// The event descriptor as journal lines need it: the same tags and types as SessionEvent, except
// that prune points to prune_line_desc.
const json::TypeDesc& line_event_desc() {
  static const json::TypeDesc d = [] {
    // Works on a copy. The shared descriptor must keep the plain prune form, since
    // SessionEvent::from_value_2 and the conversion from relay events read the number under "seq".
    json::TypeDesc t = json_desc(json::Tag<SessionEvent>{});
    for (auto& v : t.variants)
      if (v.alt == SessionEvent::kPrune) v.type = &session_event::prune_line_desc;
    return t;
  }();
  return d;
}
}  // namespace

const json::TypeDesc& json_desc(json::Tag<RelaySessionEvent>) {
  // Every word here also occurs in the SessionEvent table, which is what lets
  // journal_event_from_relay find a matching alternative. The positions differ: prune is 13 here
  // and 18 there, so an index must not be carried from one variant to the other. Words found only
  // in the SessionEvent table, such as "turn_start", "tool_result" and "turn_end", are not
  // accepted as relay events.
  static const json::TypeDesc d = json::tagged<RelaySessionEvent>("SessionEvent", "ev")
                                      .fields<0>("step_start")
                                      .fields<1>("system_message")
                                      .fields<2>("assistant_message")
                                      .fields<3>("wall_note_written")
                                      .fields<4>("notice")
                                      .fields<5>("completion_downgraded")
                                      .fields<6>("completion_cap_exhausted")
                                      .fields<7>("empty_answer")
                                      .fields<8>("leg_note")
                                      .fields<9>("thinking_over_budget")
                                      .fields<10>("request_attempt")
                                      .fields<11>("turn_cost")
                                      .fields<12>("compaction_start")
                                      .fields<13>("prune")
                                      .fields<14>("compaction_summary")
                                      .fields<15>("compaction_end")
                                      .fields<16>("spill")
                                      .fields<17>("settled")
                                      .fields<18>("todo")
                                      .fields<19>("goal")
                                      .fields<20>("ask_ended")
                                      .fields<21>("memory_obligation")
                                      .fields<22>("memory_outcome")
                                      .fields<23>("approval_asked")
                                      .fields<24>("subagent_dispatch")
                                      .fields<25>("subagent_state")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<RecordEvent>) {
  // A narrower set of events with positions of its own: "tool_result" is 4 here but 5 in
  // SessionEvent. The words are again the same as there, so JSON can pass between the two while
  // indexes cannot.
  static const json::TypeDesc d = json::tagged<RecordEvent>("RecordEvent", "ev")
                                      .fields<0>("turn_start")
                                      .fields<1>("user_message")
                                      .fields<2>("system_message")
                                      .fields<3>("assistant_message")
                                      .fields<4>("tool_result")
                                      .fields<5>("compaction_summary")
                                      .fields<6>("settled")
                                      .fields<7>("todo")
                                      .fields<8>("memory_obligation")
                                      .fields<9>("memory_outcome")
                                      .done();
  return d;
}

std::string_view SessionEvent::tag() const { return json::word_of(*this); }

// Expects the plain event form, with a prune's number under "seq". An event taken from a journal
// line has "prune_seq" instead and belongs in read_surface_record.
json::ReadResult<SessionEvent> SessionEvent::from_value_2(const json::Value& v) {
  return json::from_json_value<SessionEvent>(v);
}

void RelaySessionEvent::to_value(json::Value& out) const { json::to_json(*this, out); }

// For content that has already been parsed as part of a larger message; the overload below starts
// from text. Both use the same descriptor and so accept the same events.
json::ReadResult<RelaySessionEvent> RelaySessionEvent::from_frame(const json::Node& content) {
  return json::from_json<RelaySessionEvent>(content);
}
json::ReadResult<RelaySessionEvent> RelaySessionEvent::from_frame(std::string_view content) {
  return json::from_json<RelaySessionEvent>(content);
}

// Goes through JSON instead of converting each alternative by hand. A relay prune of entry 5
// becomes "ev":"prune" with "seq":5 and is then read as the journal's prune, since neither step
// uses the line form. If the journal type refuses the value, the result is empty and the reason is
// dropped.
std::optional<SessionEvent> journal_event_from_relay(const RelaySessionEvent& e) {
  json::Value v;
  e.to_value(v);
  auto back = SessionEvent::from_value_2(v);
  if (!back) return std::nullopt;
  return std::move(*back);
}

void relay_end_reason_to_value(const EndReason& r, json::Value& out) { json::to_json(r, out); }

// Takes the same route through JSON as the events do, but hands the read error back, so the caller
// can report why an end reason did not fit.
json::ReadResult<JournalEndReason> journal_end_from_relay(const EndReason& r) {
  json::Value v;
  relay_end_reason_to_value(r, v);
  return json::from_json_value<JournalEndReason>(v);
}

const json::TypeDesc& json_desc(json::Tag<JournalLine>) {
  static const json::TypeDesc d = [] {
    // Because the event is flattened, "ev" and the event's fields stand at the same level as
    // "seq", "at" and "surface". An event type that used one of those names for a field of its own
    // would clash with the line, as prune would with "seq".
    json::TypeDesc t = json::record<JournalLine>("Record")
                           .field<&JournalLine::seq>("seq")
                           .field<&JournalLine::at>("at")
                           .field<&JournalLine::event>("event", json::flatten)
                           .field<&JournalLine::surface>("surface")
                           .done();
    // Swaps in the line form of the event. The match is by key, so renaming "event" above without
    // changing it here would silently bring back the plain prune with its second "seq".
    for (auto& f : t.fields)
      if (f.key == "event") f.type = &line_event_desc;
    t.finish();
    return t;
  }();
  return d;
}

// Adds no line break of its own; keeping the lines apart is left to the caller.
void write_line(const JournalLine& line, std::string& out) {
  json::Writer w(out);
  json::to_json(line, w);
}

std::string write_line(const JournalLine& line) {
  std::string out;
  // Only a starting size that spares short lines some regrowth; longer lines grow the string as
  // usual.
  out.reserve(128);
  write_line(line, out);
  return out;
}

void write_line_value(const JournalLine& line, json::Value& out) { json::to_json(line, out); }

// Uses the line descriptor, so a prune must bring its number as "prune_seq". Both
// read_journal_line and row_to_line come through here and therefore accept the same records.
json::ReadResult<JournalLine> read_surface_record(const json::Value& object) {
  return json::from_json_value<JournalLine>(object);
}

// Has three outcomes, and callers must tell them apart: a line was read, an error is set, or
// neither is set because the text was unreadable but marked as ignorable. An empty line field
// alone is thus no sign of failure.
LineRead read_journal_line(std::string_view text) {
  LineRead r;
  // Parsed to a value first, not straight to a line, so that the marker can still be looked up
  // when the event itself is not understood.
  auto v = json::parse_value(text);
  if (!v) {
    r.error = "not JSON: " + v.error().text();
    return r;
  }
  auto line = read_surface_record(*v);
  // Tried before the marker is looked at. Prune lines carry "ignorable": true as well, and testing
  // the marker first would skip them even though they can be read.
  if (line) {
    r.line = std::move(*line);
    return r;
  }
  if (v->is_object()) {
    auto it = v->find("ignorable");
    // Only the JSON boolean true counts. The type is tested before the value is taken, so a string
    // "true" or the number 1 leads to the error below.
    if (it != v->end() && it->is_boolean() && it->get<bool>()) return r;
  }
  r.error =
      "unknown or malformed event (and it did not declare `ignorable: true`, so dropping it would hide a message "
      "from the conversation): " +
      line.error().text();
  return r;
}

const json::TypeDesc& json_desc(json::Tag<JournalRow>) {
  // Has the same four keys as JournalLine, which row_to_line and line_to_row depend on. The event
  // keeps the descriptor of its own type here; the line form of prune is not swapped in.
  static const json::TypeDesc d = json::record<JournalRow>("Record")
                                      .field<&JournalRow::seq>("seq")
                                      .field<&JournalRow::at>("at")
                                      .field<&JournalRow::event>("event", json::flatten)
                                      .field<&JournalRow::surface>("surface")
                                      .done();
  return d;
}

void JournalRow::write(std::string& out) const {
  json::Writer w(out);
  json::to_json(*this, w);
}
void JournalRow::to_value(json::Value& out) const { json::to_json(*this, out); }
json::ReadResult<JournalRow> JournalRow::from_content(const json::Node& content) {
  return json::from_json<JournalRow>(content);
}
json::ReadResult<JournalRow> JournalRow::from_content(std::string_view content) {
  return json::from_json<JournalRow>(content);
}

// The number, time and surface travel with the event through the JSON value, so nothing is
// renumbered here. A row the journal form cannot take gives an empty result without a reason.
std::optional<JournalLine> row_to_line(const JournalRow& row) {
  json::Value v;
  row.to_value(v);
  auto line = read_surface_record(v);
  if (!line) return std::nullopt;
  return std::move(*line);
}

// The opposite direction starts from the line form of the event. It returns the read error, since
// a line's event may be one that the row type does not accept.
json::ReadResult<JournalRow> line_to_row(const JournalLine& line) {
  json::Value v;
  write_line_value(line, v);
  return json::from_json_value<JournalRow>(v);
}

std::uint64_t next_turn_number(const std::vector<JournalLine>& lines) {
  // Searches from the end, so the latest turn start decides, not the highest number. Starts 1, 2
  // and 3 give 4; a journal with no turn start gives 1.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (auto* ts = std::get_if<se::TurnStart>(&it->event)) return ts->turn + 1;
  return 1;
}

// Advances the open turn by one event. A new start replaces whatever was open, even if that turn
// never ended. An end counts only for the turn that is open: after start 3, an end for 2 changes
// nothing and an end for 3 clears it. The test of open has to come before it is dereferenced.
void track_open_turn(std::optional<std::uint64_t>& open, const SessionEvent& e) {
  if (auto* ts = std::get_if<se::TurnStart>(&e)) open = ts->turn;
  else if (auto* te = std::get_if<se::TurnEnd>(&e); te && open && *open == te->turn) open.reset();
}

// Replays all events in order from a state with no open turn. Start 1, end 1, start 2 gives 2; an
// empty journal gives nothing.
std::optional<std::uint64_t> open_turn_after(const std::vector<JournalLine>& lines) {
  std::optional<std::uint64_t> open;
  for (const auto& l : lines) track_open_turn(open, l.event);
  return open;
}

std::vector<UnansweredCall> unanswered_calls(const std::vector<JournalLine>& lines, std::uint64_t open_turn) {
  // Stays at the end of the list if the turn's start is not found. The collecting loop then does
  // not run and the result is empty, so calls from other turns are not reported by mistake.
  std::size_t from = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto* ts = std::get_if<se::TurnStart>(&lines[i].event);
    if (ts && ts->turn == open_turn) {
      from = i;
      break;
    }
  }
  // Calls and answers are collected separately and compared only after the whole scan, so it does
  // not matter how far behind its call a result stands.
  std::vector<UnansweredCall> calls;
  std::set<std::string> answered;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (auto* am = std::get_if<se::AssistantMessage>(&lines[i].event)) {
      for (const auto& c : am->calls) calls.push_back({c.call_id, c.name});
    } else if (auto* tr = std::get_if<se::ToolResult>(&lines[i].event)) {
      answered.insert(tr->call_id);
    }
  }
  std::vector<UnansweredCall> out;
  // Keeps the order in which the calls were made. With calls a, b and c and a result for b, the
  // output is a, c. The entries can be moved out because the list is not used again.
  for (auto& c : calls)
    if (!answered.contains(c.call_id)) out.push_back(std::move(c));
  return out;
}

// Returns only the lines to be added, not the journal itself, and nothing if no turn is open. Once
// they are appended, the turn counts as ended, so a second run over the longer journal yields no
// further lines.
std::vector<JournalLine> close_interrupted_turn(const std::vector<JournalLine>& lines) {
  std::vector<JournalLine> out;
  auto open = open_turn_after(lines);
  if (!open) return out;
  // Numbering carries on from the last line, so the lines must be passed in journal order. If the
  // last is 40 and two calls are unanswered, the results and notices take 41 to 44 and the turn
  // end takes 45.
  std::uint64_t seq = lines.empty() ? 0 : lines.back().seq;
  auto add = [&](SessionEvent e) {
    JournalLine l;
    l.seq = ++seq;
    // No clock is read, so the same journal gives the same closing lines each time.
    l.at = 0;
    l.event = std::move(e);
    l.surface = surface_op::None{};
    out.push_back(std::move(l));
  };
  auto calls = unanswered_calls(lines, *open);
  for (const auto& c : calls) {
    // Gives the call the result it never got, under the same call id, so unanswered_calls no
    // longer lists it. The text names the tool, and the error field marks the result as
    // interrupted.
    add(se::ToolResult{c.call_id,
                       "<" + c.name +
                           " was interrupted: Drav stopped before this tool answered, and the conversation was reopened>",
                       std::string("interrupted")});
    add(se::Notice{JournalTypedNotice(notice::ToolCallClosed{c.name, c.call_id})});
  }
  se::TurnEnd end;
  end.turn = *open;
  // The reason depends on whether a tool was cut off: an open turn with all its calls answered, or
  // with none made, ends as aborted, while one unanswered call is enough to make it interrupted.
  if (calls.empty()) end.end = end_reason::Aborted{AbortCause::Disposed};
  else end.end = end_reason::Interrupted{};
  // Goes in last, so that the results and notices made above still stand inside the turn they
  // belong to.
  add(std::move(end));
  return out;
}

}  // namespace drav::relay
