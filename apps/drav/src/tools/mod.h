#pragma once
// The side tools panel: its six tabs, its state, what its workers answer and the one request
// per frame it hands to the window.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "agent/relay_client/wire/records/memory.h"
#include "drav/core/channel.h"
#include "drav/core/clock.h"
#include "drav/ui/painter.h"
#include "tools/drive.h"
#include "tools/memory.h"
#include "tools/preview.h"
#include "tools/search.h"
#include "tools/tree.h"

namespace drav::settings {
struct DravSettings;
}

namespace drav::tools {

enum class ToolsTab : std::uint8_t { Conversations = 0, Explorer, Search, Drive, Memory, Preview };
inline constexpr std::uint32_t kToolsTabCount = 6;

// "explorer", "search", "drive" and "memory" name their tabs; every other word, "preview"
// included, starts on Conversations.
ToolsTab tab_from_view(std::string_view view);
// "conversations", "explorer", "search", "drive", "memory", "preview"; others empty.
std::string_view tools_view_name(ToolsTab tab);

namespace panel_action {
struct PasteIntoPane { std::string text; };
struct RunLibraryPrompt { std::string title, body; };
struct LoadEnvIntoPane { std::vector<std::pair<std::string, std::string>> vars; };
struct OpenConversation { std::filesystem::path id; };
struct OpenConversationBeside { std::filesystem::path id; };
struct NewConversation {};
struct OpenFolderInNewPane { std::filesystem::path folder; };
struct OpenFolderInNewTab { std::filesystem::path folder; };
struct OpenFileInEditor { std::filesystem::path file; std::optional<std::uint64_t> line; };
struct AttachAsContext { std::string text; };
struct ShowNotice { std::string text; };
struct ExportConversation { std::filesystem::path id; };
struct AdoptSignedOutConversations {};
}  // namespace panel_action

// At most one per frame, from the panel or the Drive editor; the window carries it out.
struct PanelAction
    : std::variant<panel_action::PasteIntoPane, panel_action::RunLibraryPrompt, panel_action::LoadEnvIntoPane,
                   panel_action::OpenConversation, panel_action::OpenConversationBeside,
                   panel_action::NewConversation, panel_action::OpenFolderInNewPane,
                   panel_action::OpenFolderInNewTab, panel_action::OpenFileInEditor, panel_action::AttachAsContext,
                   panel_action::ShowNotice, panel_action::ExportConversation,
                   panel_action::AdoptSignedOutConversations> {
  using variant::variant;
};

namespace memory_event {
struct NotesListed { std::vector<relay::MemoryItem> items; };
struct ProjectId { std::string id; };
// No count: the export failed.
struct Exported { std::optional<std::pair<std::size_t, std::filesystem::path>> written; };
struct Cleared { bool ok = false; bool delete_conversations = false; };
}  // namespace memory_event

struct MemoryEvent : std::variant<memory_event::NotesListed, memory_event::ProjectId, memory_event::Exported,
                                  memory_event::Cleared> {
  using variant::variant;
};

struct ToolsPanel {
  ToolsPanel() = default;
  // Out of line: the tabs' states and workers make the panel's move and destroy code slow to
  // compile, and every file that reads this header would build it again.
  ToolsPanel(ToolsPanel&&) noexcept;
  ToolsPanel& operator=(ToolsPanel&&) noexcept;
  ~ToolsPanel();

  bool open = false;
  ToolsTab tab = ToolsTab::Conversations;
  // One frame: the active tab's text field takes the focus.
  bool focus_request = false;
  std::optional<std::filesystem::path> working_folder;
  std::filesystem::path root = ".";
  // The working folder with its repository top level (repos::repo_toplevel_worker).
  std::optional<core::Receiver<std::pair<std::filesystem::path, std::optional<std::filesystem::path>>>> toplevel_worker;
  std::optional<core::Receiver<MemoryEvent>> memory_events;
  struct Notice {
    std::string text;
    core::Clock::SteadyTime at;
  };
  std::optional<Notice> notice;
  std::string project_id;
  // The folder the project id was worked out for.
  std::optional<std::filesystem::path> project_identity;
  bool memory_consent = false;

  std::string conversation_search;
  ExplorerState explorer;
  SearchState search;
  MemoryTabState memory;
  DriveTabState drive;
  PreviewTabState preview;

  // Set for the window: remove this device's saved conversations.
  bool local_wipe_request = false;
  // A file being dragged out of the panel: its path and the text a drop inserts.
  struct DraggedFile {
    std::filesystem::path path;
    std::string drop_text;
  };
  std::optional<DraggedFile> dragged_file;
  // Asked of the Drive tab: start a new workflow, show an object.
  bool new_workflow_request = false;
  std::optional<std::string> drive_path;

  // Timing rules (debounce, notice) read this clock; tests hand in their own.
  const core::Clock* clock = &core::system_clock();

  // The panel at start, from one settings snapshot.
  static ToolsPanel create(const settings::DravSettings& settings);
};

// One frame of the panel in `rect`, `working_folder` being the focused pane's folder.
std::optional<PanelAction> show(ToolsPanel& panel, ui::Rect rect, const std::optional<std::filesystem::path>& working_folder);

// The work before drawing: root tracking, listing polls, memory events, identity, notice.
void panel_frame_work(ToolsPanel& panel, const std::optional<std::filesystem::path>& working_folder);
// A new root: the explorer and search forget what depends on it.
void set_root(ToolsPanel& panel, std::filesystem::path root);
// Drains the memory workers' channel.
void drain_memory_events(ToolsPanel& panel);
// "Exported 1 note → {path}", "Exported 2 notes → {path}", "Export failed.".
std::string exported_notice(const memory_event::Exported& e);
// Sets the memory notice now.
void set_notice(ToolsPanel& panel, std::string text);
// The notice while it is younger than five seconds; an older one is cleared.
const std::string* live_notice(ToolsPanel& panel);

// After a tab's field was drawn with the focus request: the request ends once the field has
// the focus, or once no press holds it back (the press on a tab icon keeps the focus itself).
void settle_focus_request(ToolsPanel& panel, bool field_focused);

// The window's ways of opening or switching the panel.
void toggle_tools_panel(ToolsPanel& panel);
void open_global_search(ToolsPanel& panel);
// Opens on a tab, stored in the settings when `persist`.
void open_tools_panel_on(ToolsPanel& panel, ToolsTab tab, bool persist = true);
// Selected in the strip: nothing when it is the active tab already.
void select_tab(ToolsPanel& panel, ToolsTab tab);

// The memory workers the panel starts.
void spawn_project_memory_list_worker(ToolsPanel& panel);
void spawn_project_identity_worker(ToolsPanel& panel, const std::filesystem::path& folder);

}  // namespace drav::tools
