/*
 * Turns a conversation, with its workers, plan and handoff, into JSON text and back. Each
 * json_desc here holds one table of keys for its type, and writers and readers both go through
 * these tables by way of the json templates, so a key or its default is changed in one place. The
 * writers differ in layout, the readers in the flag that turns the string checks on. Besides the
 * tables no state is kept, so the calls may come in any order.
 */
#include "agent/convo/saved_conversation.h"

#include "drav/core/json/stream_read.h"
#include "drav/core/json/writer.h"

namespace drav::agent {

// The source is stored as a word, not a number. The template numbers follow the enumerators'
// values, so Worker, which is 2, pairs with "worker"; renumbering the enum without these rows
// would give words already stored another meaning.
const json::TypeDesc& json_desc(json::Tag<ConversationSource>) {
  // Built on the first call and shared by later ones. The language makes that first call
  // thread-safe, and the returned reference stays valid because the table is static.
  static const json::TypeDesc d = json::keyed<ConversationSource>("ConversationSource")
                                      .unit<0>("app")
                                      .unit<1>("orchestrator")
                                      .unit<2>("worker")
                                      .unit<3>("remote")
                                      .done();
  return d;
}

// Of these keys convo alone may be missing from a stored worker; it then keeps the empty string
// the struct starts with.
const json::TypeDesc& json_desc(json::Tag<SavedWorker>) {
  static const json::TypeDesc d = json::record<SavedWorker>("SavedWorker")
                                      .field<&SavedWorker::pane>("pane")
                                      .field<&SavedWorker::name>("name")
                                      .field<&SavedWorker::harness>("harness")
                                      .field<&SavedWorker::model>("model")
                                      .field<&SavedWorker::task>("task")
                                      .field<&SavedWorker::convo>("convo", json::defaulted)
                                      .done();
  return d;
}

// A plan stored with just a title and markdown still loads, so code that uses status must expect
// it to be empty.
const json::TypeDesc& json_desc(json::Tag<SavedPlan>) {
  static const json::TypeDesc d = json::record<SavedPlan>("SavedPlan")
                                      .field<&SavedPlan::title>("title")
                                      .field<&SavedPlan::markdown>("markdown")
                                      .field<&SavedPlan::prompt>("prompt", json::defaulted)
                                      .field<&SavedPlan::status>("status", json::defaulted)
                                      .field<&SavedPlan::file>("file", json::defaulted)
                                      .done();
  return d;
}

namespace {
// As for the transcript's floats: a ratio too large for a float would be written as null, which
// no reader takes back.
void clamp_ratio(SavedConversation& c) { c.token_ratio = finite_or_zero(c.token_ratio); }
}  // namespace

const json::TypeDesc& json_desc(json::Tag<SavedConversation>) {
  using C = SavedConversation;
  // A record holding only title, created_epoch and items is enough to load: source is then App,
  // token_ratio 0, plan empty and both auto_approve flags false. A new key has to be marked
  // defaulted as well, or records saved before it existed would stop loading. The clamp runs once
  // the fields are read: a stored ratio of 1e39 is valid JSON but exceeds the largest float, about
  // 3.4e38.
  static const json::TypeDesc d = json::record<C>("SavedConversation")
                                      .field<&C::title>("title")
                                      .field<&C::created_epoch>("created_epoch")
                                      .field<&C::source>("source", json::defaulted)
                                      .field<&C::cwd>("cwd", json::defaulted)
                                      .field<&C::updated_at>("updated_at", json::defaulted)
                                      .field<&C::orchestrator>("orchestrator", json::defaulted)
                                      .field<&C::worker_panes>("worker_panes", json::defaulted)
                                      .field<&C::owner_uid>("owner_uid", json::defaulted)
                                      .field<&C::plan_mode>("plan_mode", json::defaulted)
                                      .field<&C::plan>("plan", json::defaulted)
                                      .field<&C::token_ratio>("token_ratio", json::defaulted)
                                      .field<&C::auto_approve_edits>("auto_approve_edits", json::defaulted)
                                      .field<&C::auto_approve_commands>("auto_approve_commands", json::defaulted)
                                      .field<&C::token_ratio_epoch>("token_ratio_epoch", json::defaulted)
                                      .field<&C::handoff>("handoff", json::defaulted)
                                      .field<&C::items>("items")
                                      .field<&C::model>("model", json::defaulted, json::skip_if_empty)
                                      .after_read(clamp_ratio)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<AdoptedFile>) {
  static const json::TypeDesc d = json::record<AdoptedFile>("AdoptedFile")
                                      .field<&AdoptedFile::from>("from")
                                      .field<&AdoptedFile::to>("to")
                                      .done();
  return d;
}

Result<std::string> write_saved_conversation(const SavedConversation& c) {
  // Writing into memory cannot fail; the error path is kept for the callers' contract.
  return json::to_json_pretty(c);
}

void write_saved_conversation_compact(const SavedConversation& c, std::string& out) {
  // The false selects the compact layout; keys and their order come from the same table as in the
  // pretty form.
  json::Writer w(out, false);
  json::to_json(c, w);
}

json::ReadResult<SavedConversation> read_saved_conversation(std::string_view text) {
  return json::from_json_stream<SavedConversation>(text, false);
}
json::ReadResult<SavedConversation> read_saved_conversation_bytes(std::string_view bytes) {
  // The true asks for the UTF-8 check that the text reader leaves out.
  return json::from_json_stream<SavedConversation>(bytes, true);
}
json::ReadResult<SavedWorker> read_saved_worker(std::string_view text) { return json::from_json_stream<SavedWorker>(text, false); }
json::ReadResult<SavedPlan> read_saved_plan(std::string_view text) { return json::from_json_stream<SavedPlan>(text, false); }
json::ReadResult<Handoff> read_handoff(std::string_view text) { return json::from_json_stream<Handoff>(text, false); }
// Unlike the other single-record text readers, this one has its strings checked as UTF-8.
json::ReadResult<AdoptedFile> read_adopted_file(std::string_view text) { return json::from_json_stream<AdoptedFile>(text, true); }
// The result has two layers: the outer one tells whether the text could be read, the inner
// optional whether there is a handoff. Callers have to test both.
json::ReadResult<std::optional<Handoff>> read_option_handoff(std::string_view text) {
  return json::from_json_stream<std::optional<Handoff>>(text, false);
}
// The text is a JSON string, so worker must come with its quotation marks; the bare word is not
// JSON.
json::ReadResult<ConversationSource> read_conversation_source(std::string_view text) {
  return json::from_json_stream<ConversationSource>(text, false);
}

std::string write_adopted_files(const std::vector<AdoptedFile>& files) { return json::to_json_pretty(files); }

json::ReadResult<std::vector<AdoptedFile>> read_adopted_files_text(std::string_view text) {
  return json::from_json_stream<std::vector<AdoptedFile>>(text, true);
}

}  // namespace drav::agent
