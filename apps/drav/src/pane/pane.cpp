/*
 * Creates panes and applies changes to their state, such as retiring an agent session or leaving a
 * notice or start request. pane_in_folder builds on new_pane and overrides its folder. Retired
 * sessions stay in the pane with their textures, so take_pane_textures visits them as well as the
 * current one.
 */
#include "pane/pane.h"

#include <algorithm>
#include <system_error>

#include "agent/saved/last_conversation.h"
#include "drav/shell/login_env.h"

namespace drav::pane {

Pane::Pane(Pane&&) noexcept = default;
Pane& Pane::operator=(Pane&&) noexcept = default;
Pane::~Pane() = default;

std::filesystem::path default_pane_folder() {
  std::error_code ec;
  // The error code form does not throw when the current folder is gone, so the fallbacks below are
  // reached.
  auto cwd = std::filesystem::current_path(ec);
  if (!ec && !cwd.empty()) return cwd;
  if (auto home = shell::home_dir()) return *home;
  return "/";
}

// Pane 3 numbers its blocks from 300001 and pane 4 from 400001.
Pane new_pane(std::uint64_t id) {
  Pane p;
  p.id = id;
  p.cwd = default_pane_folder();
  // Block numbers never collide between panes.
  p.next_block_id = id * 100'000 + 1;
  // A command started before the first drawing sizes its terminal from this width.
  p.output_width = 800;
  p.focus_prompt_request = true;
  p.context_refresh_requested = true;
  return p;
}

Pane pane_in_folder(std::uint64_t id, const std::filesystem::path& folder,
                    std::optional<std::string> command) {
  Pane p = new_pane(id);
  p.cwd = folder;
  if (command && command->find_first_not_of(" \t\r\n") != std::string::npos)
    p.start_command = std::move(command);
  return p;
}

void archive_agent_session(Pane& pane) {
  if (!pane.agent) return;
  auto& s = *pane.agent;
  // Taken before the turn is ended, so a conversation cut off mid-turn is still saved.
  const bool was_running = s.turn_running;
  const bool dismissed = s.end_turn(3);
  if ((dismissed || was_running) && s.conversation_file) s.save_conversation();
  if (s.conversation_file) {
    const auto& file = *s.conversation_file;
    // An emptied input also removes the older draft, which would otherwise stay stored for this
    // file.
    if (s.input_text.empty())
      pane.drafts.erase(file);
    else
      pane.drafts[file] = s.input_text;
    auto it = std::find_if(pane.opened_conversations.begin(), pane.opened_conversations.end(),
                           [&](const OpenedConversation& c) { return c.file == file; });
    if (it == pane.opened_conversations.end())
      pane.opened_conversations.push_back({file, s.conversation_title});
    else
      it->title = s.conversation_title;
    agent::save_last_conversation(file);
    pane.current_conversation_file = file;
  }
  // Must come after the steps above, which read through `s`; the moved-from optional still counts
  // as filled, so it needs the reset.
  pane.retired_agents.push_back(std::move(s));
  pane.agent.reset();
}

std::vector<agent::TextureHandle> take_pane_textures(Pane& pane) {
  std::vector<agent::TextureHandle> out;
  auto take = [&](agent::AgentSession& s) {
    out.insert(out.end(), s.textures.begin(), s.textures.end());
    // Clearing the list keeps a second call from returning the same handles again.
    s.textures.clear();
  };
  if (pane.agent) take(*pane.agent);
  for (auto& s : pane.retired_agents) take(s);
  return out;
}

void set_pane_notice(Pane& pane, std::string text) {
  pane.toast = PaneNotice{std::move(text), std::chrono::steady_clock::now()};
}

void request_agent_start(Pane& pane, NewSessionKind kind, std::optional<std::string> prompt, bool plan_mode) {
  pane.agent_start_request = AgentStartRequest{std::move(prompt), kind, plan_mode};
}

}  // namespace drav::pane
