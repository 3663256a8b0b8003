#pragma once
// Agent sessions in panes, and opening saved conversations into panes, tabs and splits.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace drav::app {

// A session the pane asked for: started, or parked while the pane's session is busy.
void start_agent_session(Pane& pane, const pane::AgentStartRequest& start);
// Starts the pane's own pending ask, if any.
void start_requested_agent(Pane& pane);
void send_prompt_to_agent(Pane& pane, std::optional<std::string> prompt);
void start_orchestrator_in_pane(Pane& pane, std::optional<std::string> prompt);
void start_orchestrator_agents_in_pane(Pane& pane, std::optional<std::string> prompt);

bool make_room_for_session(Pane& pane);
void open_conversation_in_pane(Pane& pane, const std::filesystem::path& path);
bool focus_open_conversation(App& app, const std::filesystem::path& path);
void open_conversation_in_tab(App& app, const std::filesystem::path& path);
void open_conversation_in_split(App& app, const std::filesystem::path& path);

// A longer text keeps its first max-1 characters and gets "…".
std::string truncate_with_ellipsis(const std::string& text, std::size_t max_chars);

struct ConversationEntry {
  std::string id;
  std::string title;
  std::filesystem::path file;
};
struct ConversationRow {
  ConversationEntry entry;
  bool open_elsewhere = false;
  bool busy = false;
};
struct OpenConversationsSummary {
  std::vector<ConversationRow> rows;
  std::string folder;
  std::filesystem::path cwd;  // the focused pane's, as it is
  pane::Rect pane_rect;
};
// What the window's panes hold: the focused pane's place and folder, and each agent pane's
// conversation file (normalised once, so a long list compares cheaply).
struct OpenPanes {
  struct File {
    std::filesystem::path file;
    bool busy = false;
    bool focused = false;
  };
  struct Mark {
    bool open_elsewhere = false;
    bool busy = false;
  };
  std::vector<File> files;
  std::filesystem::path cwd;
  pane::Rect pane_rect;
  Mark mark(const std::filesystem::path& conversation_file) const;
};
OpenPanes open_panes(const App& app);
OpenConversationsSummary open_conversations_summary(const App& app,
                                                    const std::vector<ConversationEntry>& listing);

// Window close: every agent pane's turn ended and its conversation saved, workers first so
// their orchestrators' records name the workers' files.
void save_conversations_for_exit(App& app);
// What the window leaves running when it goes: the queued process trees, and the background
// jobs and everything the agent's commands left, which carry the window's mark. Every way out
// of the window ends them through this.
void end_window_processes();
// The whole exit: the saves, half a second for the checkpoint writer, then end_window_processes.
void on_exit(App& app);

extern const char* const kStillWorkingNotice;

}  // namespace drav::app
