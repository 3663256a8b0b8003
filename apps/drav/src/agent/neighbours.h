#pragma once
// What the turn road uses of its neighbours, in the form the road needs until each owner
// lands the full one: the model catalogue, harness flags, the save hook's naming, the
// account fetch and the side effects of a few updates.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/harness/agent_event.h"
#include "agent/convo/chat_item.h"
#include "drav/core/channel.h"
#include "drav/core/result.h"
#include "settings/settings_record.h"

namespace drav::agent {

struct AgentSession;
struct TurnEnding;
struct AccountRecord;

// ---- the model catalogue (agent/ui_menu/model_table.h) ----
struct ModelPin {
  std::optional<std::string> id = {};  // a catalogue row's id
  bool retired = false;           // a pin that names no row
};
ModelPin resolve_model_pin(std::string_view pin);
// The context window of the turn's model (its id, else its label); 200,000 for one the catalogue lacks.
std::uint32_t context_window_for_model(const std::optional<std::string>& one_turn, const std::string& model);
std::optional<std::string> catalogue_id_for_display_name(std::string_view name);

// ---- harness flags ----
struct HarnessFlags {
  bool derive = true, guards = true, compaction = true, settled = true, prompts = true, tools = true, events = true;
  std::string log = {};
};
HarnessFlags harness_flag(const settings::HarnessSettings& h);
HarnessFlags current_harness_flags();

// ---- conversation files (the save hook's, in save_hook.cpp) ----
std::string conversation_file_stem(const AgentSession& s);
std::optional<std::string> save_owner(AgentSession& s);
// Sign-out and a refused owner hide the file; its owner signing in again takes it back, so
// the conversation goes on in its own file instead of a second copy.
void hide_conversation_file(AgentSession& s);
void take_back_conversation_file(AgentSession& s);
std::string new_conversation_title(std::string_view text);
struct CompletedTodo {
  std::string text = {};
  std::uint32_t ordinal = 0;
  std::uint32_t total = 0;
};
std::vector<CompletedTodo> newly_completed_todos(const std::vector<TaskEntry>& before,
                                                 const std::vector<TaskEntry>& after);

// ---- texts of the side jobs ----
std::string mark_unfinished_summary(std::string text);
std::optional<std::string> job_exit_text(const TurnEnding& ending);
std::string job_status_text(bool running, const std::optional<TurnEnding>& ending);

// ---- the account ----
// GET /v1/me with the token; none on any failure. Blocking: call it from a worker.
std::optional<AccountRecord> fetch_account_record();

// Standard base64 with padding.
std::string base64_encode(const std::vector<std::uint8_t>& bytes);

// ---- side effects ----
void play_audio_file(const std::filesystem::path& path);
// The window hands created PDFs to its opener; unset, nothing opens.
void set_pdf_opener(std::function<void(const std::filesystem::path&)> opener);
// Opens only a regular file named "*.pdf" that starts with "%PDF-".
bool open_created_pdf(const std::filesystem::path& path);
Status start_relay_probe(core::Sender<bool> tx);
// Tests of the window answer the probe themselves, so no probe thread outlives them; an empty
// function restores the thread.
void set_relay_probe_for_tests(std::function<Status(core::Sender<bool>)> probe);

}  // namespace drav::agent
