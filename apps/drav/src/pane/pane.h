#pragma once
// One leaf of a tab's pane tree: a terminal session with its command blocks and prompt, which
// can turn into an agent conversation.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "agent/agent_session.h"
#include "block_view/filter.h"
#include "chips/bar.h"
#include "block_view/select/selection.h"
#include "drav/core/channel.h"
#include "drav/shell/block.h"
#include "drav/shell/pty_session.h"
#include "pane/interactive_detect.h"
#include "pane/output_scroll.h"
#include "pane/pane_context.h"
#include "voice/mod.h"

namespace drav::ui {
class PrimaryPaste;
}

namespace drav::block_view {
struct BlockListCache;
}

namespace drav::pane {

struct Rect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class NewSessionKind : std::uint8_t { Agent, Orchestrator, OrchestratorAgents };

// A new session asked for while the pane's session was busy; the frame opens it in a new tab.
// A session the pane asked for while it was drawn; the window's pane-intent step starts it in
// the same frame.
struct AgentStartRequest {
  std::optional<std::string> prompt;
  NewSessionKind kind = NewSessionKind::Agent;
  bool plan_mode = false;  // the new session starts in plan mode
  friend bool operator==(const AgentStartRequest&, const AgentStartRequest&) = default;
};

struct PendingAgentStart {
  std::filesystem::path folder;
  std::optional<std::string> prompt;
  NewSessionKind kind = NewSessionKind::Agent;
  friend bool operator==(const PendingAgentStart&, const PendingAgentStart&) = default;
};

// A prompt that needs inputs before it runs or is inserted; the window asks for them.
struct PromptLaunchRequest {
  std::string name;
  std::string prompt;
  std::vector<std::string> inputs;
  bool insert = false;
  friend bool operator==(const PromptLaunchRequest&, const PromptLaunchRequest&) = default;
};

struct PaneNotice {
  std::string text;
  std::chrono::steady_clock::time_point set_at;
};

struct OpenedConversation {
  std::filesystem::path file;
  std::optional<std::string> title;
};

// A full-screen program, CLI agent or SSH session shown live instead of the block list.
struct InteractiveSession {
  InteractiveSession() = default;
  InteractiveSession(std::string program_name) : program(std::move(program_name)) {}

  std::string program;
  shell::PtySession session;
  std::string compose_text;
  SessionKind kind = SessionKind::program();
  std::uint64_t id = 0;  // the command block it runs in
  std::uint64_t cols = 0;
  std::uint64_t rows = 0;
  bool has_output = false;
  bool compose_open = false;
  bool compose_focus_pending = false;
  float wheel_rest = 0;  // wheel steps not yet sent as whole notches
  std::shared_ptr<ui::PrimaryPaste> primary_paste;  // a middle click's paste on its way
};

struct RecentConversation {
  std::string id;
  std::uint8_t flag = 0;
  std::optional<std::string> title;
};

struct OpenConversationRequest {
  std::string id;
  std::uint8_t flag = 0;
  bool in_new_tab = false;
};

struct Pane {
  Pane() = default;
  // Out of line: the terminal, prompt and agent members make the pane's move and destroy code
  // slow to compile, and every file that reads this header would build it again.
  Pane(Pane&&) noexcept;
  Pane& operator=(Pane&&) noexcept;
  ~Pane();

  // Identity and layout.
  std::uint64_t id = 0;
  Rect rect;
  Rect prompt_rect;
  float output_width = 1;
  float block_list_height = 0;
  OutputScroll output_scroll;
  std::optional<std::string> name;
  std::chrono::system_clock::time_point created_at = std::chrono::system_clock::now();

  // Terminal.
  std::optional<shell::PtySession> session;
  std::uint64_t running_block_id = 0;
  // A command that exited before its output was styled: its block finishes once the frames'
  // slices have styled the rest, with the exit's code and time.
  struct Finishing {
    std::uint64_t block_id = 0;
    std::int32_t code = 0;
    std::chrono::steady_clock::time_point exited;
  };
  std::optional<Finishing> finishing;
  std::optional<InteractiveSession> interactive;
  std::vector<shell::CommandBlock> blocks;
  std::uint64_t next_block_id = 0;
  std::optional<std::uint64_t> selected_block;
  // `clear` or Ctrl+L took the blocks up to this id out of the view; they stay in `blocks`.
  std::optional<std::uint64_t> view_cleared_through;
  std::set<std::uint64_t> bookmarks;
  std::map<std::uint64_t, block_view::BlockFilter> block_filters;
  block_view::OutputSelection selection;
  // Heights and line caches of the block list, kept between frames.
  std::shared_ptr<block_view::BlockListCache> block_list_cache;
  std::optional<bool> split_request;  // true = down, false = right
  std::filesystem::path cwd;
  std::vector<std::pair<std::string, std::string>> exported_vars;
  std::optional<std::string> nvm_version;
  std::optional<std::string> queued_command;
  // Taken out and run as the first command the first time the pane is drawn.
  std::optional<std::string> start_command;

  // Prompt.
  std::string prompt_text;
  std::optional<std::pair<std::size_t, std::size_t>> pending_cursor;
  std::shared_ptr<ui::PrimaryPaste> primary_paste;  // a middle click's paste on its way
  float prompt_text_height = 0;  // the prompt's laid-out text last frame; the box grows to it
  bool prompt_has_focus = false;
  bool focus_prompt_request = false;
  // The prompt holds output an attach put there: context for the agent, never shell commands,
  // so Enter hands it to the agent until the prompt is emptied.
  bool prompt_attached = false;
  std::size_t slash_selected = 0;
  std::string picker_query;
  std::size_t picker_selected = 0;
  bool picker_open = false;
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> drop_hint;
  bool chip_popup_open = false;
  chips::ChipBarMemory chip_bar;
  agent::HistoryPopupState history;
  std::optional<PaneNotice> toast;

  // Agent.
  std::optional<agent::AgentSession> agent;
  std::vector<agent::AgentSession> retired_agents;  // oldest first
  std::optional<AgentStartRequest> agent_start_request;
  std::optional<PendingAgentStart> pending_agent_start;
  std::map<std::filesystem::path, std::string> drafts;
  std::optional<std::filesystem::path> current_conversation_file;
  std::vector<OpenedConversation> opened_conversations;
  std::vector<RecentConversation> recent_conversations;
  std::map<std::pair<std::string, std::uint8_t>, std::string> unsent_texts;
  std::optional<std::pair<std::string, std::uint8_t>> last_closed_conversation;
  std::optional<OpenConversationRequest> open_conversation_request;

  // Context.
  PaneContext context;
  std::optional<core::Receiver<PaneContext>> context_rx;
  std::chrono::steady_clock::time_point context_refreshed_at{};
  bool context_refresh_requested = false;

  // Dictation.
  std::optional<core::Receiver<voice::DictationResult>> dictation_rx;
  std::optional<std::chrono::steady_clock::time_point> dictation_started_at;
  std::shared_ptr<voice::DictationControl> dictation_control = std::make_shared<voice::DictationControl>(0);
  std::shared_ptr<voice::InputLevel> dictation_level = std::make_shared<voice::InputLevel>(0.0f);
  // The pane's hold on the dictation: letting go of it (a new dictation, the pane closing, the
  // microphone closing off screen) cancels a recording still running.
  std::shared_ptr<void> dictation_hold;
  bool recording = false;
  bool voice_consent_request = false;

  // One-frame requests, read and cleared by the frame.
  bool code_review_request = false;
  bool explorer_request = false;
  bool preview_request = false;
  bool open_file_request = false;
  bool drive_request = false;
  bool maximize_request = false;
  bool export_request = false;
  bool phone_handoff_request = false;
  bool adopt_request = false;
  bool conversation_picker_request = false;
  bool sign_in_request = false;
  bool sign_out_request = false;
  std::optional<PromptLaunchRequest> prompt_launch_request;
  bool session_details_request = false;
  bool palette_request = false;
  std::optional<std::string> drive_object_request;  // a Drive file path
  bool shortcuts_request = false;
  std::optional<std::string> text_for_focused_pane;
  bool memory_request = false;
  bool permissions_page_request = false;
  bool ai_page_request = false;
};

// The folder every new pane starts in: the process's current folder, else home, else "/".
std::filesystem::path default_pane_folder();

// A fresh pane with that id in the start-up folder.
Pane new_pane(std::uint64_t id);
// A fresh pane in `folder` whose first drawing runs `command` (a blank command is none).
Pane pane_in_folder(std::uint64_t id, const std::filesystem::path& folder,
                    std::optional<std::string> command);

// Moves the pane's session to its archived sessions, remembering its draft and conversation.
void archive_agent_session(Pane& pane);

// The textures held by the pane's current and archived sessions, taken out of them.
std::vector<agent::TextureHandle> take_pane_textures(Pane& pane);

void set_pane_notice(Pane& pane, std::string text);

// Leaves an agent start on the pane for the window to carry out; a later ask in the same frame
// replaces an earlier one.
void request_agent_start(Pane& pane, NewSessionKind kind, std::optional<std::string> prompt,
                         bool plan_mode = false);

}  // namespace drav::pane
