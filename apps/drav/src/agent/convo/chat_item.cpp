/*
 * Describes how transcript items map to JSON and offers the calls that write and read them. Each
 * type has a json_desc overload that builds its description once, in a function-local static, and
 * hands out a reference to it; the writer and the streaming reader are driven by these tables.
 * ChatItem's description sits on top and names the alternatives, whose bodies are described by the
 * overloads in the chat namespace. The names and field order given here are therefore the saved
 * format, and changing one affects conversations already on disk.
 */
#include "agent/convo/chat_item.h"

#include <cmath>

#include "drav/core/json/stream_read.h"
#include "drav/core/json/surplus.h"
#include "drav/core/json/writer.h"

namespace drav::agent {

// Catches NaN as well as both infinities; finite values pass through unchanged.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Transcript bodies and their pairs are read as a streaming reader reads them: more values than
// the record has is bad text, not a record that does not fit (marked once per description).

namespace {
// A number too large for a float reads as infinity, which would be written as null and never
// read back: such values are kept as 0.
void clamp_usage(UsageView& u) { u.context_used_pct = finite_or_zero(u.context_used_pct); }
// Passed to after_read in the Assistant description below, so it works on a record whose fields
// are already filled in.
void clamp_assistant(chat::Assistant& a) { a.think_secs = finite_or_zero(a.think_secs); }
// The same guard for the estimated length of an audio item.
void clamp_audio(chat::Audio& a) { a.seconds_est = finite_or_zero(a.seconds_est); }

}  // namespace

// The quoted keys are the stored names and need not follow a renamed member. The context
// percentage is the one float guarded by the hook; fields marked defaulted tolerate text that
// lacks them.
const json::TypeDesc& json_desc(json::Tag<UsageView>) {
  static const json::TypeDesc d = json::record<UsageView>("UsageView")
                                      .field<&UsageView::prompt_tokens>("prompt_tokens", json::defaulted)
                                      .field<&UsageView::completion_tokens>("completion_tokens", json::defaulted)
                                      .field<&UsageView::cached_tokens>("cached_tokens", json::defaulted)
                                      .field<&UsageView::legs>("legs", json::defaulted)
                                      .field<&UsageView::route_reason>("route_reason", json::defaulted)
                                      .field<&UsageView::tool_calls>("tool_calls")
                                      .field<&UsageView::model>("model")
                                      .field<&UsageView::context_used_pct>("context_used_pct")
                                      .field<&UsageView::files_changed>("files_changed")
                                      .field<&UsageView::diff_adds>("diff_adds", json::defaulted)
                                      .field<&UsageView::diff_dels>("diff_dels", json::defaulted)
                                      .field<&UsageView::commands_executed>("commands_executed")
                                      .field<&UsageView::time_to_first_token_ms>("time_to_first_token_ms")
                                      .field<&UsageView::total_ms>("total_ms")
                                      .field<&UsageView::budget_capped>("budget_capped", json::defaulted)
                                      .field<&UsageView::ended_at_epoch>("ended_at_epoch", json::defaulted)
                                      .after_read(clamp_usage)
                                      .done();
  return d;
}

// Only the cost is marked defaulted, so text without a cost still reads.
const json::TypeDesc& json_desc(json::Tag<Handoff>) {
  static const json::TypeDesc d = json::record<Handoff>("Handoff")
                                      .field<&Handoff::job_id>("job_id")
                                      .field<&Handoff::deadline>("deadline")
                                      .field<&Handoff::branch>("branch")
                                      .field<&Handoff::repo>("repo")
                                      .field<&Handoff::started_epoch>("started_epoch")
                                      .field<&Handoff::cost>("cost", json::defaulted)
                                      .done();
  return d;
}

// Ties each enum value to its stored word by number: value 2 is "Failed". Reordering the enum
// without changing these numbers would give saved statuses another meaning.
const json::TypeDesc& json_desc(json::Tag<ToolStatus>) {
  static const json::TypeDesc d = json::keyed<ToolStatus>("ToolStatus")
                                      .unit<0>("Running")
                                      .unit<1>("Ok")
                                      .unit<2>("Failed")
                                      .unit<3>("Denied")
                                      .done();
  return d;
}

// Works like ToolStatus, but these words are lower case. The spelling is part of the format, so
// the two styles must not be evened out.
const json::TypeDesc& json_desc(json::Tag<WorkerNoteKind>) {
  static const json::TypeDesc d = json::keyed<WorkerNoteKind>("WorkerNoteKind")
                                      .unit<0>("started")
                                      .unit<1>("working")
                                      .unit<2>("complete")
                                      .unit<3>("blocked")
                                      .unit<4>("resumed")
                                      .unit<5>("failed")
                                      .done();
  return d;
}

// Stored as a bare pair without keys, media type first: ["image/png", "AAAA"]. The order of the
// field calls is therefore the format, and swapping them would swap the values of saved images.
const json::TypeDesc& json_desc(json::Tag<ImageThumb>) {
  static const json::TypeDesc d = json::record<ImageThumb>("ImageThumb")
                                      .field<&ImageThumb::media_type>("media_type")
                                      .field<&ImageThumb::data_b64>("data_b64")
                                      .as_tuple()
                                      .done();
  // The comma expression runs the marking and then yields true, which lets a call serve as a
  // static's initializer. It must come after d, which it changes, and before d is first handed
  // out.
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}

// A pair again, state before text. Since position alone tells the two apart, a new field changes
// the length of the stored array.
const json::TypeDesc& json_desc(json::Tag<TaskEntry>) {
  static const json::TypeDesc d = json::record<TaskEntry>("TaskEntry")
                                      .field<&TaskEntry::state>("state")
                                      .field<&TaskEntry::text>("text")
                                      .as_tuple()
                                      .done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}

// A pair of the line's op and its text, in that order.
const json::TypeDesc& json_desc(json::Tag<DiffLine>) {
  static const json::TypeDesc d = json::record<DiffLine>("DiffLine")
                                      .field<&DiffLine::op>("op")
                                      .field<&DiffLine::text>("text")
                                      .as_tuple()
                                      .done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}

namespace chat {
// The overloads for the item bodies sit in chat, beside their types, because argument-dependent
// lookup through the tag's template argument searches that namespace. The body is an object with
// one key, as in {"thumbs": [...]}.
const json::TypeDesc& json_desc(json::Tag<Images>) {
  static const json::TypeDesc d =
      json::record<Images>("Images").field<&Images::thumbs>("thumbs").done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
// Thinking and its duration are marked defaulted, so a reply stored without them still reads. The
// hook replaces a duration that is not finite with 0, since it could not be written back as a
// number.
const json::TypeDesc& json_desc(json::Tag<Assistant>) {
  static const json::TypeDesc d = json::record<Assistant>("Assistant")
                                      .field<&Assistant::text>("text")
                                      .field<&Assistant::thinking>("thinking", json::defaulted)
                                      .field<&Assistant::done>("done")
                                      .field<&Assistant::usage>("usage")
                                      .field<&Assistant::feedback>("feedback")
                                      .field<&Assistant::think_secs>("think_secs", json::defaulted)
                                      .after_read(clamp_assistant)
                                      .done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
// The list is wrapped in an object under "items" rather than stored as a bare array.
const json::TypeDesc& json_desc(json::Tag<Tasks>) {
  static const json::TypeDesc d =
      json::record<Tasks>("Tasks").field<&Tasks::items>("items").done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
// The two flags on the card belong together: the writer leaves the key out when there is no card,
// so the reader has to accept its absence. Dropping only the defaulted flag could make freshly
// written items unreadable.
const json::TypeDesc& json_desc(json::Tag<Tool>) {
  static const json::TypeDesc d = json::record<Tool>("Tool")
                                      .field<&Tool::title>("title")
                                      .field<&Tool::detail>("detail")
                                      .field<&Tool::status>("status")
                                      .field<&Tool::output>("output", json::defaulted)
                                      .field<&Tool::card>("card", json::defaulted, json::skip_if_none)
                                      .done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
// No field here is marked defaulted or skipped, so the writer puts out all three keys, the exit
// included.
const json::TypeDesc& json_desc(json::Tag<Shell>) {
  static const json::TypeDesc d = json::record<Shell>("Shell")
                                      .field<&Shell::command>("command")
                                      .field<&Shell::output>("output")
                                      .field<&Shell::exit>("exit")
                                      .done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
// Only the question itself lacks the defaulted mark; {"question": "Go on?"} is enough to read one
// back, with the other members at their defaults.
const json::TypeDesc& json_desc(json::Tag<Question>) {
  static const json::TypeDesc d = json::record<Question>("Question")
                                      .field<&Question::question>("question")
                                      .field<&Question::options>("options", json::defaulted)
                                      .field<&Question::answer>("answer", json::defaulted)
                                      .field<&Question::abandoned>("abandoned", json::defaulted)
                                      .done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
// The decision is written whatever its value, while the abandoned mark and the host are left out
// when none or empty. Both of those are also defaulted, which keeps an item written without them
// readable.
const json::TypeDesc& json_desc(json::Tag<Approval>) {
  static const json::TypeDesc d = json::record<Approval>("Approval")
                                      .field<&Approval::command>("command")
                                      .field<&Approval::kind>("kind", json::defaulted)
                                      .field<&Approval::decided>("decided")
                                      .field<&Approval::abandoned>("abandoned", json::defaulted, json::skip_if_none)
                                      .field<&Approval::host>("host", json::defaulted, json::skip_if_empty)
                                      .done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
// The two counts are stored next to the lines and are not recomputed on reading, so code that
// changes the lines has to update the counts itself.
const json::TypeDesc& json_desc(json::Tag<Diff>) {
  static const json::TypeDesc d = json::record<Diff>("Diff")
                                      .field<&Diff::path>("path")
                                      .field<&Diff::adds>("adds")
                                      .field<&Diff::dels>("dels")
                                      .field<&Diff::lines>("lines")
                                      .done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
// The path is the one field without a default: {"path": "a.pdf"} reads as an item whose other
// members keep their defaults.
const json::TypeDesc& json_desc(json::Tag<Pdf>) {
  static const json::TypeDesc d = json::record<Pdf>("Pdf")
                                      .field<&Pdf::path>("path")
                                      .field<&Pdf::backend>("backend", json::defaulted)
                                      .field<&Pdf::markdown>("markdown", json::defaulted)
                                      .field<&Pdf::title>("title", json::defaulted)
                                      .done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
// As with Pdf, a path alone is enough. The hook then checks the estimated seconds, the only float
// it guards; the counts of characters and bytes are left as read.
const json::TypeDesc& json_desc(json::Tag<Audio>) {
  static const json::TypeDesc d = json::record<Audio>("Audio")
                                      .field<&Audio::path>("path")
                                      .field<&Audio::voice>("voice", json::defaulted)
                                      .field<&Audio::model>("model", json::defaulted)
                                      .field<&Audio::chars>("chars", json::defaulted)
                                      .field<&Audio::bytes>("bytes", json::defaulted)
                                      .field<&Audio::seconds_est>("seconds_est", json::defaulted)
                                      .after_read(clamp_audio)
                                      .done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
// Has no defaulted fields, so a new one added here should be marked so, or notes saved earlier may
// stop reading.
const json::TypeDesc& json_desc(json::Tag<WorkerNote>) {
  static const json::TypeDesc d = json::record<WorkerNote>("WorkerNote")
                                      .field<&WorkerNote::name>("name")
                                      .field<&WorkerNote::kind>("kind")
                                      .field<&WorkerNote::detail>("detail")
                                      .done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
// An object with a single key, unlike the User and Notice items, whose text is the value itself.
const json::TypeDesc& json_desc(json::Tag<Summary>) {
  static const json::TypeDesc d =
      json::record<Summary>("Summary").field<&Summary::text>("text").done();
  static const bool surplus = (json::refuse_surplus_as_syntax(d), true);
  (void)surplus;  // the static only makes the marking run once
  return d;
}
}  // namespace chat

// An item is stored under the name of its alternative: {"Summary": {"text": "hi"}} for one with
// fields, {"User": "hi"} for one that is a plain value. The k constants are positions in the
// variant, so a new alternative needs both a constant and an entry here, and reordering the
// variant means updating the constants with it.
const json::TypeDesc& json_desc(json::Tag<ChatItem>) {
  static const json::TypeDesc d = json::keyed<ChatItem>("ChatItem")
                                      .value<kUser>("User")
                                      .fields<kImages>("Images")
                                      .fields<kAssistant>("Assistant")
                                      .fields<kTasks>("Tasks")
                                      .fields<kTool>("Tool")
                                      .fields<kShell>("Shell")
                                      .fields<kQuestion>("Question")
                                      .fields<kApproval>("Approval")
                                      .fields<kDiff>("Diff")
                                      .fields<kPdf>("Pdf")
                                      .fields<kAudio>("Audio")
                                      .value<kNotice>("Notice")
                                      .fields<kWorkerNote>("WorkerNote")
                                      .fields<kSummary>("Summary")
                                      .done();
  return d;
}

// The view points into this item's own string, so it must not outlive the item or a change to it.
std::string_view ChatItem::plain_text() const {
  if (index() == kUser) return std::get<kUser>(*this);
  if (index() == kNotice) return std::get<kNotice>(*this);
  // The other kinds give an empty view, which a caller cannot tell from an empty user message;
  // where that matters, look at index().
  return {};
}

// Takes a single item, despite the plural name.
void write_chat_items(const ChatItem& item, std::string& out) {
  json::Writer w(out, false);
  json::to_json(item, w);
}

// Writes a key and its value but no braces, so the caller must have an object open in the writer
// and close it afterwards. An empty vector still produces the key.
void write_chat_items_pretty(json::Writer& w, const std::vector<ChatItem>& items) {
  w.key("items");
  json::to_json(items, w);
}

// Goes through the streaming reader, the one whose treatment of surplus values the marking in the
// descriptions imitates.
json::ReadResult<ChatItem> read_chat_item(std::string_view text) { return json::from_json_stream<ChatItem>(text, false); }

// Differs from read_chat_item only in the flag passed on, here for input that arrives as raw
// bytes.
json::ReadResult<ChatItem> read_chat_item_bytes(std::string_view bytes) {
  return json::from_json_stream<ChatItem>(bytes, true);
}

}  // namespace drav::agent
