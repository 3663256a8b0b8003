#include "agent/context/library_index.h"

#include <cstdlib>
#include <map>

#include "agent/context/session_context.h"
#include "drav/core/thread.h"
#include "library/cache.h"
#include "settings/data_dirs.h"

namespace drav::agent {
namespace fs = std::filesystem;

namespace {

struct LibraryEntry {
  std::shared_ptr<LibraryIndex> index;
  std::chrono::steady_clock::time_point refreshed{};
  bool refreshing = false;
  bool loaded = false;
};

struct LibraryCache {
  std::mutex lock;
  std::map<fs::path, LibraryEntry> entries;  // by the exact path
  LibraryIndexBuilder builder;
};

LibraryCache& library_cache() {
  static LibraryCache* c = new LibraryCache;  // workers may outlive the statics' teardown
  return *c;
}

}  // namespace

std::shared_ptr<LibraryIndex> empty_library_index() { return std::make_shared<LibraryIndex>(); }

LibraryIndexBuilder set_library_index_builder(LibraryIndexBuilder builder) {
  std::lock_guard g(library_cache().lock);
  std::swap(library_cache().builder, builder);
  return builder;
}

void clear_library_cache() {
  std::lock_guard g(library_cache().lock);
  library_cache().entries.clear();
}

void age_library_cache() {
  std::lock_guard g(library_cache().lock);
  const auto now = std::chrono::steady_clock::now();
  for (auto& [folder, e] : library_cache().entries)
    if (now.time_since_epoch() > std::chrono::seconds(10)) e.refreshed = now - std::chrono::seconds(10);
}

void refresh_library_cache_async(const fs::path& folder, bool force) {
  auto& c = library_cache();
  LibraryIndexBuilder builder;
  {
    std::lock_guard g(c.lock);
    const auto now = std::chrono::steady_clock::now();
    auto it = c.entries.find(folder);
    if (it != c.entries.end()) {
      if (it->second.refreshing || (!force && now - it->second.refreshed < kLibraryRefresh)) return;
      it->second.refreshing = true;
    } else {
      c.entries.emplace(folder, LibraryEntry{empty_library_index(), now, true, false});
    }
    builder = c.builder;
  }
  auto body = [folder, builder] {
    std::vector<LibraryItem> items;
    if (builder) {
      items = builder(folder);
    } else {
      const auto index = library::load_library_shared(folder.empty() ? std::nullopt : std::optional<fs::path>(folder));
      for (const library::LibraryItem& it : *index->items) {
        if (it.kind == library::LibraryKind::mcp) continue;
        items.push_back({it.kind == library::LibraryKind::skill ? LibraryItem::Kind::Skill : LibraryItem::Kind::Prompt,
                         it.name, it.description, it.enabled});
      }
    }
    auto shared = std::make_shared<const std::vector<LibraryItem>>(std::move(items));
    auto& cc = library_cache();
    std::lock_guard g(cc.lock);
    auto& e = cc.entries[folder];
    // A new index whole, so a holder of the old one keeps a consistent view.
    auto index = std::make_shared<LibraryIndex>();
    index->items = std::move(shared);
    e.index = std::move(index);
    e.refreshed = std::chrono::steady_clock::now();
    e.refreshing = false;
    e.loaded = true;
  };
  if (!core::spawn_named("drav-library", body)) {
    std::lock_guard g(c.lock);
    c.entries[folder].refreshing = false;
  }
}

std::shared_ptr<LibraryIndex> library_for_folder(const fs::path& folder) {
  refresh_library_cache_async(folder);
  std::lock_guard g(library_cache().lock);
  auto it = library_cache().entries.find(folder);
  if (it == library_cache().entries.end() || !it->second.index) return empty_library_index();
  return it->second.index;
}

LibraryItems loaded_library_items(const std::optional<fs::path>& folder) {
  const fs::path key = folder.value_or(fs::path());
  refresh_library_cache_async(key);
  std::lock_guard g(library_cache().lock);
  auto it = library_cache().entries.find(key);
  if (it == library_cache().entries.end() || !it->second.loaded || !it->second.index) return nullptr;
  return it->second.index->snapshot();
}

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
