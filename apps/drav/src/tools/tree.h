#pragma once
// The Explorer tab: the root's folders as an expandable tree, listed on worker threads.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drav/core/channel.h"
#include "drav/ui/painter.h"

namespace drav::tools {

struct ToolsPanel;
struct PanelAction;

struct TreeEntry {
  std::string name;
  bool is_dir = false;
  bool operator==(const TreeEntry&) const = default;
};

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

  // Everything that hangs on the root.
  void forget();
};

// Collects the listings that arrived; true while some are still pending.
bool poll_listing_jobs(ExplorerState& explorer);

// Draws the Explorer tab into `body`.
std::optional<PanelAction> show_explorer_tab(ToolsPanel& panel, ui::Rect body);

}  // namespace drav::tools
