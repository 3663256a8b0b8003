/*
 * Builds agent sessions for their different starts and keeps the running record of each. The free
 * functions begin with AgentSession::make and then adjust what it set. submit_input and
 * push_notice_item append to the transcript, which status_line reads backwards for the latest
 * reply. The busy flag ties these together: submit_input sets it, end_turn clears it and
 * status_line reports it.
 */
#include "agent/agent_session.h"

#include <system_error>

#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

AgentSession AgentSession::make(const std::filesystem::path& folder, std::optional<std::string> prompt,
                                std::uint64_t pane_id) {
  AgentSession s;
  s.working_folder = folder;
  s.pane_id = pane_id;
  s.first_prompt = std::move(prompt);
  s.composer_focus_request = true;
  return s;
}

// Records the reason even when no turn was running. An idle session still returns true once it has
// a conversation file.
bool AgentSession::end_turn(std::uint8_t reason) {
  ended_with = reason;
  bool had_turn = busy;
  busy = false;
  return had_turn || conversation_file.has_value();
}

void AgentSession::save_conversation() { ++saves; }

core::Receiver<std::string> AgentSession::queue_pane_request(PaneRequest request) {
  // The sender travels inside the queued request while the caller keeps the receiver; one slot
  // holds the single answer.
  auto [tx, rx] = core::make_channel<std::string>(std::size_t{1});
  request.answer = std::move(tx);
  pane_requests.push_back(std::move(request));
  // A structured binding is not moved implicitly on return, so the move is spelled out.
  return std::move(rx);
}

void AgentSession::submit_input(std::string text, const std::filesystem::path&) {
  transcript.push_back(TranscriptEntry{true, std::move(text), std::nullopt});
  ++transcript_items;
  busy = true;
}

std::string AgentSession::status_line(bool) const {
  std::string answer = "<no response yet>";
  for (auto it = transcript.rbegin(); it != transcript.rend(); ++it) {
    // Notices and blank texts are passed over, so a reply "Done" followed by a user message and a
    // notice still yields "Done".
    if (it->from_user || it->notice || core::trim(it->text).empty()) continue;
    const std::size_t chars = core::char_count(it->text);
    // Keeps the last 4,000 characters, counted in characters so the cut never splits one: a reply
    // of 4,500 loses its first 500.
    answer = chars > 4000 ? it->text.substr(core::char_byte_offset(it->text, chars - 4000)) : it->text;
    break;
  }
  return std::string("status: ") + (busy ? "RUNNING" : "IDLE (done)") + "\n" + answer;
}

void AgentSession::push_notice_item(std::string label, std::uint8_t kind, std::string text) {
  TranscriptEntry e;
  e.notice = true;
  e.label = std::move(label);
  e.notice_kind = kind;
  e.text = std::move(text);
  transcript.push_back(std::move(e));
  ++transcript_items;
}

AgentSession start_worker_agent(const std::filesystem::path& folder, std::uint64_t pane_id, std::string model,
                                std::string task) {
  auto s = AgentSession::make(folder, task, pane_id);
  s.model = std::move(model);
  s.composer_focus_request = false;
  // make received a copy of the task, so it can be moved here. A blank task starts no turn and
  // leaves the worker idle.
  if (!core::trim(task).empty()) s.submit_input(std::move(task), folder);
  return s;
}

AgentSession start_orchestrator(const std::filesystem::path& folder, std::optional<std::string> prompt,
                                std::uint64_t pane_id) {
  // The prompt is only stored in first_prompt, not submitted, so the session starts idle.
  auto s = AgentSession::make(folder, std::move(prompt), pane_id);
  s.flavor = SessionFlavor::Orchestrator;
  return s;
}

AgentSession start_orchestrator_agents(const std::filesystem::path& folder,
                                       std::optional<std::string> prompt, std::uint64_t pane_id) {
  auto s = AgentSession::make(folder, std::move(prompt), pane_id);
  s.flavor = SessionFlavor::OrchestratorAgents;
  return s;
}

std::optional<AgentSession> restore_conversation(const std::filesystem::path& path,
                                                 const std::filesystem::path& folder,
                                                 std::uint64_t pane_id) {
  std::error_code ec;
  // With the error code, a path that cannot be examined gives false instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  auto text = core::read_whole_file(path);
  if (!text) return std::nullopt;
  auto parsed = json::parse_value(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto s = AgentSession::make(folder, std::nullopt, pane_id);
  s.composer_focus_request = false;
  s.conversation_file = path;
  // A missing or non-string title leaves conversation_title unset; the restore still succeeds.
  if (auto it = parsed->find("title"); it != parsed->end() && it->is_string())
    s.conversation_title = it->get<std::string>();
  return s;
}

}  // namespace drav::agent
