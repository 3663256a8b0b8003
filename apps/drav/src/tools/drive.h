#pragma once
// The Drive tab of the tools panel: the Personal tree with search and sort, the team's shared
// objects, the new-object menu, the workflow card and the share menus.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "agent/drive/drive_objects.h"
#include "drav/ui/painter.h"

namespace drav::relay {
struct TeamSharedSnapshot;
}

namespace drav::tools {

struct ToolsPanel;
struct PanelAction;
class DriveEditor;
class DriveListingCache;

// One child of a folder: its path and DriveKind (0 to 5).
struct DriveEntry {
  std::filesystem::path path;
  std::uint8_t kind = 0;
  bool operator==(const DriveEntry&) const = default;
};

// What the Drive tab keeps between frames.
struct DriveTabState {
  // The editor beside the panel; made on first use.
  std::shared_ptr<DriveEditor> editor;
  std::filesystem::path root;  // empty until the tab is first drawn
  std::string search;
  bool search_open = false;
  bool focus_search = false;  // one frame: the field just opened takes the keys
  bool sort_descending = false;
  bool menu_open = false;
  std::optional<std::filesystem::path> selected;
  std::optional<std::filesystem::path> card;
  // The pane the card opens in, set by the window each frame the card is shown; without one
  // the card keeps inside the window.
  std::optional<ui::Rect> card_pane;
  // Where a row's hover card may lie beside the panel, each place bounded by dividers, set by
  // the window each frame; empty, the card keeps inside the window.
  std::vector<ui::Rect> hover_rooms;
  std::set<std::filesystem::path> open_folders;
  // An environment set with values in clear waits for "Share anyway?".
  std::optional<DriveEntry> share_confirm;
  // The rows of the last listing, read again when a watched folder changes.
  std::shared_ptr<DriveListingCache> listing;
};

// The panel's Drive editor, made on first use.
DriveEditor& drive_editor(ToolsPanel& panel);

// The folder's Drive entries as the Drive scan reads them (agent::drive_folder_entries), folders
// first, each group by lower-cased display name.
std::vector<DriveEntry> collect_drive_entries(const std::filesystem::path& folder, bool descending);

// One row of the personal tree as drawn: the entry, its depth and whether a folder is open.
struct DriveTreeRow {
  DriveEntry entry;
  int depth = 0;
  bool open = false;
};
std::vector<DriveTreeRow> drive_tree_rows(const DriveTabState& state);
// The same rows as the tab draws them: listed again only when the inputs or a listed folder
// changed.
const std::vector<DriveTreeRow>& drive_listed_rows(DriveTabState& state);

// A shared Drive item that has its local file.
struct TeamDriveRow {
  std::string id;
  agent::DriveKind kind = agent::DriveKind::None;  // of the item's kind id
  std::string name;
  std::optional<std::string> updated_by;
  std::int64_t version = 0;
  std::filesystem::path path;
};
std::vector<TeamDriveRow> team_drive_items(const relay::TeamSharedSnapshot& snapshot);

// The one entry of a personal row's menu: "Update the team's copy" when the snapshot holds the
// object's id, else "Share with team".
// Each takes the row's own kind rather than reading it from the path again.
std::string share_menu_label(const relay::TeamSharedSnapshot& snapshot, const std::filesystem::path& root,
                             const DriveEntry& object);
// "“{name}” holds {n} value{s} in clear; your team will see them. Share anyway?" for an
// environment set with non-empty literal values; none otherwise.
std::optional<std::string> share_warning(const DriveEntry& object);
// Shares on a thread of its own (a folder does nothing).
void share_drive_object(const std::filesystem::path& root, const DriveEntry& object);

// What a click on a row does (folders toggle, objects open); a prompt answers RunLibraryPrompt
// and a workflow's card opens or closes.
struct DriveToggle {
  std::filesystem::path path;
};
struct DriveOpen {
  std::filesystem::path path;
  agent::DriveKind kind;  // as the row was listed
};
using DriveRowAction = std::variant<DriveToggle, DriveOpen>;
std::optional<PanelAction> apply_drive_row_action(ToolsPanel& panel, const DriveRowAction& action);

// The new-object menu's entries.
enum class DriveNewObject { Folder, Workflow, Prompt, Notebook, Rules, EnvSet };
void create_drive_object(ToolsPanel& panel, DriveNewObject what);

// The workflow card's command box was clicked: its command for the focused pane.
std::optional<PanelAction> click_workflow_command(ToolsPanel& panel);

// A row's hover card: 308 wide, 6 right of the panel's edge and level with the row's top
// (`at`), in the one of `rooms` it starts in (the window when none holds it). Made narrower so
// it ends 6 inside that place's right edge, and moved up (then cut) so it ends 6 above its
// bottom; `height_at` gives the card's height at a width, its text wrapped to it.
inline constexpr float kDriveHoverCardWidth = 308, kDriveHoverCardGap = 6;
ui::Rect drive_hover_card_frame(const std::vector<ui::Rect>& rooms, ui::Rect window, ui::Vec2 at,
                                const std::function<float(float)>& height_at);

// Draws the Drive tab into `body`; at most one request for the window.
std::optional<PanelAction> show_drive_tab(ToolsPanel& panel, ui::Rect body);
// The same over rows listed before (the tab lists them every frame).
std::optional<PanelAction> show_drive_tab(ToolsPanel& panel, ui::Rect body, const std::vector<DriveTreeRow>& rows);

}  // namespace drav::tools
