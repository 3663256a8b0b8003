/*
 * Ends a pane's agent conversation, first copying to the pane what outlives it: the unsent text,
 * the recent-list entry and the last closed key. The session itself moves to retired_agents
 * instead of being destroyed here.
 */
#include "pane/close_agent.h"

#include <algorithm>

#include "agent/saved/last_conversation.h"
#include "pane/text_util.h"

namespace drav::pane {

void close_agent_conversation(Pane& pane) {
  if (!pane.agent) return;
  auto& s = *pane.agent;
  // A turn cut short changed the conversation as much as a dismissed question did.
  const bool was_running = s.turn_running;
  const bool dismissed = s.end_turn(3);
  if ((dismissed || was_running) && s.conversation_id) s.save_conversation();
  // Without an id there is no key to file a draft or a recent entry under.
  if (!s.conversation_id) {
    pane.retired_agents.push_back(std::move(s));
    pane.agent.reset();
    return;
  }
  auto key = std::make_pair(*s.conversation_id, s.id_flag);
  // A blank draft also erases an older one, which would otherwise remain stored.
  if (is_blank(s.input_text))
    pane.unsent_texts.erase(key);
  else
    pane.unsent_texts[key] = s.input_text;
  auto title = s.conversation_title;
  auto it = std::find_if(pane.recent_conversations.begin(), pane.recent_conversations.end(),
                         [&](const RecentConversation& r) { return r.id == key.first; });
  if (it != pane.recent_conversations.end())
    it->title = title;
  else
    pane.recent_conversations.push_back({key.first, key.second, title});
  agent::save_last_conversation(s.conversation_file ? *s.conversation_file : std::filesystem::path(key.first));
  pane.last_closed_conversation = key;
  // Comes last because s refers into pane.agent.
  pane.retired_agents.push_back(std::move(s));
  pane.agent.reset();
}

agent::AgentSession create_melted_agent_session(const std::filesystem::path& folder, std::uint64_t pane_id,
                                                std::string target, std::vector<std::string> ssh_args) {
  auto s = agent::AgentSession::make(folder, std::nullopt, pane_id);
  // The label copies target before the next line moves it away.
  s.remote_label = target + ":~";
  s.ssh_host = std::move(target);
  s.ssh_args = std::move(ssh_args);
  return s;
}

}  // namespace drav::pane
