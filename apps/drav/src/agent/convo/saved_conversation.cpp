#include "agent/convo/saved_conversation.h"

#include "drav/core/json/writer.h"

namespace drav::agent {

const json::TypeDesc& json_desc(json::Tag<ConversationSource>) {
  static const json::TypeDesc d = json::keyed<ConversationSource>("ConversationSource")
                                      .unit<0>("app")
                                      .unit<1>("orchestrator")
                                      .unit<2>("worker")
                                      .unit<3>("remote")
                                      .done();
  return d;
}

std::string_view conversation_source_display_name(ConversationSource s) {
  switch (s) {
    case ConversationSource::App: return "App";
    case ConversationSource::Orchestrator: return "Orchestrator";
    case ConversationSource::Worker: return "Worker";
    case ConversationSource::Remote: return "Remote";
  }
  return "App";
}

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

const json::TypeDesc& json_desc(json::Tag<SavedConversation>) {
  using C = SavedConversation;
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
                                      .field<&C::plan>("plan")
                                      .field<&C::token_ratio>("token_ratio", json::defaulted)
                                      .field<&C::auto_approve_edits>("auto_approve_edits", json::defaulted)
                                      .field<&C::auto_approve_commands>("auto_approve_commands", json::defaulted)
                                      .field<&C::token_ratio_epoch>("token_ratio_epoch", json::defaulted)
                                      .field<&C::handoff>("handoff")
                                      .field<&C::items>("items")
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
  json::Writer w(out, false);
  json::to_json(c, w);
}

json::ReadResult<SavedConversation> read_saved_conversation(std::string_view text) {
  return json::from_json<SavedConversation>(text);
}
json::ReadResult<SavedWorker> read_saved_worker(std::string_view text) { return json::from_json<SavedWorker>(text); }
json::ReadResult<SavedPlan> read_saved_plan(std::string_view text) { return json::from_json<SavedPlan>(text); }
json::ReadResult<Handoff> read_handoff(std::string_view text) { return json::from_json<Handoff>(text); }
json::ReadResult<UsageView> read_usage_view(std::string_view text) { return json::from_json<UsageView>(text); }
json::ReadResult<AdoptedFile> read_adopted_file(std::string_view text) { return json::from_json<AdoptedFile>(text); }
json::ReadResult<std::optional<SavedPlan>> read_option_saved_plan(std::string_view text) {
  return json::from_json<std::optional<SavedPlan>>(text);
}
json::ReadResult<std::optional<Handoff>> read_option_handoff(std::string_view text) {
  return json::from_json<std::optional<Handoff>>(text);
}
json::ReadResult<std::optional<UsageView>> read_option_usage_view(std::string_view text) {
  return json::from_json<std::optional<UsageView>>(text);
}
json::ReadResult<ConversationSource> read_conversation_source(std::string_view text) {
  return json::from_json<ConversationSource>(text);
}

std::string write_adopted_files(const std::vector<AdoptedFile>& files) { return json::to_json_pretty(files); }

json::ReadResult<std::vector<AdoptedFile>> read_adopted_files_text(std::string_view text) {
  return json::from_json<std::vector<AdoptedFile>>(text);
}

}  // namespace drav::agent
