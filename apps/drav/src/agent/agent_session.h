#pragma once
// The agent conversation a pane can show. Only the members the tab and pane code use live
// here; the turn driver fills in the rest of the session's behaviour.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace drav::shell {
class PtySession;
}

namespace drav::agent {

enum class SessionFlavor : std::uint8_t { Agent, Orchestrator, OrchestratorAgents };

// A UI texture owned by the session (images in the transcript); handed to the window when
// the pane closes so the GUI thread releases it.
using TextureHandle = std::uint64_t;

struct AgentSession {
  SessionFlavor flavor = SessionFlavor::Agent;
  std::filesystem::path working_folder;
  std::uint64_t pane_id = 0;
  std::optional<std::string> first_prompt;

  bool busy = false;
  bool shows_terminal = false;
  bool composer_focus_request = false;
  std::optional<std::filesystem::path> conversation_file;
  std::optional<std::string> conversation_title;
  std::string composer_text;
  // The session's own shell command is running (its pane then offers no close button).
  bool shell_command_running = false;
  std::vector<TextureHandle> textures;

  // What the pane's run loop and hand-overs read of the conversation.
  std::optional<std::string> conversation_id;
  std::uint8_t id_flag = 0;
  std::optional<std::string> pending_cd;  // a cd the agent ran in its own shell
  std::optional<std::string> remote_label;
  std::optional<std::string> ssh_host;
  std::vector<std::string> ssh_args;
  bool maximized = false;
  bool plan_mode = false;
  bool on_phone = false;  // the conversation was handed to the user's phone
  std::size_t transcript_items = 0;
  std::shared_ptr<shell::PtySession> cli_session;  // a command-line agent the conversation runs

  void poll() {}
  void enter_plan_mode();
  std::optional<std::string> take_pending_cd() { return std::exchange(pending_cd, std::nullopt); }

  // How often each was called; the pane code relies on the calls, not on their work.
  std::uint32_t saves = 0;
  std::optional<std::uint8_t> ended_with;

  static AgentSession make(const std::filesystem::path& folder, std::optional<std::string> prompt,
                           std::uint64_t pane_id);
  // Ends a running turn; true when there was something to save.
  bool end_turn(std::uint8_t reason);
  void save_conversation();
};

AgentSession start_orchestrator(const std::filesystem::path& folder, std::optional<std::string> prompt,
                                std::uint64_t pane_id);
AgentSession start_orchestrator_agents(const std::filesystem::path& folder,
                                       std::optional<std::string> prompt, std::uint64_t pane_id);

// A session holding the saved conversation at `path`, or none when it cannot be read.
std::optional<AgentSession> restore_conversation(const std::filesystem::path& path,
                                                 const std::filesystem::path& folder,
                                                 std::uint64_t pane_id);

}  // namespace drav::agent
