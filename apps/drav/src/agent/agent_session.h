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

#include "agent/pane_request.h"

namespace drav::shell {
class PtySession;
}

namespace drav::agent {

enum class SessionFlavor : std::uint8_t { Agent, Orchestrator, OrchestratorAgents };

// One worker agent an orchestrator started, in start order.
struct OrchestrationWorker {
  std::string name;
  std::string model;
  std::string task;          // the worker's initial query
  std::string conversation;  // id of the worker's own saved conversation, empty when none
  std::uint64_t pane_id = 0;
  std::uint64_t tokens = 0;
  bool restored = false;          // read back from a saved conversation, not yet matched
  bool previous_session = false;  // ran in an earlier run of the program
  std::uint8_t harness = 0;       // 0 drav-agent, 1 claude, 2 codex, 3 shell
  std::uint8_t state = 0;         // 0 in progress, 1 done, 2 blocked, 3 failed
  friend bool operator==(const OrchestrationWorker&, const OrchestrationWorker&) = default;
};

// Token counts a model reply reported.
struct TurnUsage {
  std::uint32_t input = 0;
  std::uint32_t output = 0;
  std::uint32_t cached = 0;
};

// What the window's panels read of one transcript item.
struct TranscriptEntry {
  bool from_user = false;
  std::string text;
  std::optional<TurnUsage> usage;
  // A notice the window posted (not a model reply), with its label and kind.
  bool notice = false;
  std::string label = {};
  std::uint8_t notice_kind = 0;
};

// An approval request waiting for the user; the summary is the one-line text shown for it.
struct PendingApproval {
  std::optional<std::string> summary;
};

// The cloud run that holds a conversation handed to the phone.
struct CloudHandoff {
  std::string job_id;
  std::int64_t deadline = 0;  // Unix seconds
  std::optional<std::string> branch;
  std::optional<std::string> repo;
  std::int64_t started_epoch = 0;
  std::uint64_t cost = 0;
  friend bool operator==(const CloudHandoff&, const CloudHandoff&) = default;
};

// A UI texture owned by the session (images in the transcript); handed to the window when
// the pane closes so the GUI thread releases it.
using TextureHandle = std::uint64_t;

// A file attached to the message being composed.
struct ComposerAttachment {
  std::string name;
  std::string media_type;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const ComposerAttachment&, const ComposerAttachment&) = default;
};
// The reader still loading dropped or pasted files (defined by the window's attach code).
struct AttachmentJob;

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
  // Attachments of the message being composed, and the reader still loading more.
  std::vector<ComposerAttachment> attachments;
  std::shared_ptr<AttachmentJob> attach_job;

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
  bool folder_picker_open = false;  // the working-folder picker holds the keyboard
  std::size_t transcript_items = 0;
  std::shared_ptr<shell::PtySession> cli_session;  // a command-line agent the conversation runs

  // What the side panels, the session menu and the details card read.
  std::string model = "auto";        // the model setting: an id or "auto"
  std::optional<std::string> resolved_model;  // what the automatic choice picked
  std::int64_t started_at = 0;                // seconds since 1970
  std::vector<TranscriptEntry> transcript;
  std::optional<PendingApproval> pending_approval;
  std::optional<std::string> pending_question;
  std::optional<std::uint8_t> handoff_state;  // present while live on the phone: reported 0..3
  std::optional<CloudHandoff> handoff;        // the cloud run, once a hand-off started
  std::vector<OrchestrationWorker> workers;

  // Requests the agent's pane tools queued; the frame takes them all and answers each.
  std::vector<PaneRequest> pane_requests;
  core::Receiver<std::string> queue_pane_request(PaneRequest request);

  bool waits_for_user() const { return pending_approval || pending_question; }
  std::optional<std::string> pending_approval_summary() const {
    return pending_approval ? pending_approval->summary : std::nullopt;
  }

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

  // The text as if the user had sent it: a user message that starts a turn.
  void submit_input(std::string text, const std::filesystem::path& folder);
  // "status: {state}\n{last answer}" for an orchestrator reading this conversation.
  std::string status_line(bool job_style) const;
  void push_notice_item(std::string label, std::uint8_t kind, std::string text);
};

// A worker agent session whose first prompt is the task.
AgentSession start_worker_agent(const std::filesystem::path& folder, std::uint64_t pane_id, std::string model,
                                std::string task);

AgentSession start_orchestrator(const std::filesystem::path& folder, std::optional<std::string> prompt,
                                std::uint64_t pane_id);
AgentSession start_orchestrator_agents(const std::filesystem::path& folder,
                                       std::optional<std::string> prompt, std::uint64_t pane_id);

// A session holding the saved conversation at `path`, or none when it cannot be read.
std::optional<AgentSession> restore_conversation(const std::filesystem::path& path,
                                                 const std::filesystem::path& folder,
                                                 std::uint64_t pane_id);

}  // namespace drav::agent
