/*
 * Turns the library cache's indexes into the smaller list of skills and prompts the agent reads,
 * and names the configuration files a folder depends on. Both lookups take an index from the cache
 * and pass it to view_of, which remembers one view for each live index. library_for_folder hands
 * out that view itself, while loaded_library_items first asks for a refresh and then answers with
 * whatever is stored.
 */
#include "agent/context/library_index.h"

#include "agent/context/session_context.h"
#include "settings/data_dirs.h"

namespace drav::agent {
namespace fs = std::filesystem;

namespace {

// Copies the texts out of the index, so a view stays readable after the cache has dropped the
// index it came from. MCP entries are left out because LibraryItem::Kind has no value for them.
std::shared_ptr<LibraryIndex> make_view(const library::LibraryIndex& index) {
  std::vector<LibraryItem> items;
  for (const library::LibraryItem& it : *index.items) {
    if (it.kind == library::LibraryKind::mcp) continue;
    items.push_back({it.kind == library::LibraryKind::skill ? LibraryItem::Kind::Skill : LibraryItem::Kind::Prompt,
                     it.name, it.description, it.enabled});
  }
  auto view = std::make_shared<LibraryIndex>();
  view->items = std::make_shared<const std::vector<LibraryItem>>(std::move(items));
  return view;
}

// The view of one cached index, made once: panes compare the handle every frame to know
// whether anything changed, so an unchanged index must give the same handle.
std::shared_ptr<LibraryIndex> view_of(const library::SharedIndex& index) {
  struct Made {
    // Held weakly so that this table never keeps a replaced index alive; expiry is also the signal
    // to drop its view.
    std::weak_ptr<const library::LibraryIndex> from;
    std::shared_ptr<LibraryIndex> view;
  };
  static std::mutex mu;
  static auto* made = new std::vector<Made>;  // readers may outlive the statics' teardown
  // Held through the making of the view as well, or two threads could each make a different handle
  // for one index.
  std::lock_guard g(mu);
  std::erase_if(*made, [](const Made& m) { return m.from.expired(); });
  for (const Made& m : *made)
    if (!m.from.owner_before(index) && !index.owner_before(m.from)) return m.view;
  // The index is dereferenced here, so a caller with a possibly null handle must check it first,
  // as loaded_library_items does.
  auto view = make_view(*index);
  made->push_back({index, view});
  return view;
}

}  // namespace

std::shared_ptr<LibraryIndex> library_for_folder(const fs::path& folder) {
  return view_of(library::library_for_path(folder));
}

LibraryItems loaded_library_items(const std::optional<fs::path>& folder) {
  // The refresh is only started here, so a folder's first call can still answer null; a later call
  // picks up the stored scan.
  library::refresh_library_cache_async(folder);
  const library::SharedIndex index = library::cached_library_for(folder);
  return index ? view_of(index)->snapshot() : nullptr;
}

// Paths are listed without looking whether they exist. An empty configuration folder leaves out
// the first three, and an excluded folder or a project rooted at the home folder leaves out the
// last.
std::vector<fs::path> library_config_files(const std::optional<fs::path>& folder) {
  std::vector<fs::path> out;
  const fs::path& config = settings::config_dir();
  if (!config.empty()) {
    out.push_back(config / "mcp.json");
    out.push_back(config / "library.json");
    out.push_back(team_shared_library_dir() / "mcp.json");
  }
  if (folder && !is_excluded_from_check_detection(*folder)) {
    const fs::path root = project_root_of(*folder);
    if (!is_home_dir(root)) out.push_back(root / ".drav" / "mcp.json");
  }
  return out;
}

}  // namespace drav::agent
