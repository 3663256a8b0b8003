#pragma once
// The Explorer tab: the root's folders as an expandable tree, listed on worker threads.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chips/folder_listing.h"
#include "drav/core/channel.h"
#include "drav/core/result.h"
#include "drav/ui/painter.h"

namespace drav::tools {

struct ToolsPanel;
struct PanelAction;

using TreeEntry = chips::FolderEntry;

struct ExplorerState {
  std::map<std::filesystem::path, std::vector<TreeEntry>> listings;
  struct ListingJob {
    std::filesystem::path folder;
    core::Receiver<std::vector<TreeEntry>> answer;
  };
  std::vector<ListingJob> listing_jobs;
  std::set<std::filesystem::path> expanded;
  std::optional<std::filesystem::path> selected;
  struct Menu {
    std::filesystem::path path;
    bool is_dir = false;
    ui::Vec2 at;
  };
  std::optional<Menu> context_menu;
  std::optional<std::filesystem::path> armed_delete;
  struct RenameTarget {
    std::filesystem::path path;
    bool is_dir = false;
  };
  std::optional<RenameTarget> rename_target;
  std::string rename_text;
  bool focus_rename = false;
  // An entry a rename moved, until the window has had the editors open on it follow.
  struct Moved {
    std::filesystem::path from, to;
  };
  std::optional<Moved> moved;

  // Everything that hangs on the root.
  void forget();
};

// Collects the listings that arrived; true while some are still pending.
bool poll_listing_jobs(ExplorerState& explorer);

// The path relative to the root when it lies inside it, else the whole path.
std::string display_relative_path(const std::filesystem::path& root, const std::filesystem::path& path);
// Where "Open in New Pane" and "Open in New Tab" start: a folder itself, a file's folder.
std::filesystem::path entry_folder(const std::filesystem::path& path, bool is_dir);

enum class FileBadge : std::uint8_t { Braces, Ts, Js, Markdown, Gear, Image, Rust, Python, Go, Shell, Page };
// By the text after the last dot, compared exactly.
FileBadge file_badge(std::string_view name);

// "Deleted {path}" or "Could not delete {path}: {error}"; a link goes, never what it points at.
std::string delete_entry(const std::filesystem::path& path);
// The new path, or the notice; nothing when there is nothing to rename (blank or same name).
struct Renamed {
  std::optional<std::filesystem::path> path;
  std::optional<std::string> notice;
};
Renamed rename_entry(const std::filesystem::path& path, std::string_view typed);
// The characters the rename field selects first: a file's name up to its last dot (the
// extension stays unless the user selects it), a folder's whole name.
std::size_t rename_stem_chars(std::string_view name, bool is_dir);

// Draws the Explorer tab into `body`.
std::optional<PanelAction> show_explorer_tab(ToolsPanel& panel, ui::Rect body);

}  // namespace drav::tools
