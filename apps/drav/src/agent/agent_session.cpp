#include "agent/agent_session.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "drav/core/json/value.h"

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

bool AgentSession::end_turn(std::uint8_t reason) {
  ended_with = reason;
  bool had_turn = busy;
  busy = false;
  return had_turn || conversation_file.has_value();
}

void AgentSession::save_conversation() { ++saves; }

AgentSession start_orchestrator(const std::filesystem::path& folder, std::optional<std::string> prompt,
                                std::uint64_t pane_id) {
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
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  auto parsed = json::parse_value(buf.str());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto s = AgentSession::make(folder, std::nullopt, pane_id);
  s.composer_focus_request = false;
  s.conversation_file = path;
  if (auto it = parsed->find("title"); it != parsed->end() && it->is_string())
    s.conversation_title = it->get<std::string>();
  return s;
}

}  // namespace drav::agent
