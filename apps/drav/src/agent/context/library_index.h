#pragma once
// The library items that apply to a working folder, shared read-only with every screen that
// shows or uses them, and the configuration files whose changes make a folder's data stale.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "library/cache.h"
#include "library/folders.h"

namespace drav::agent {

struct LibraryItem {
  enum class Kind : std::uint8_t { Skill, Prompt };
  Kind kind = Kind::Skill;
  std::string name;
  std::string description;
  bool enabled = true;
  bool operator==(const LibraryItem&) const = default;
};

using LibraryItems = std::shared_ptr<const std::vector<LibraryItem>>;

struct LibraryIndex {
  mutable std::mutex lock;
  LibraryItems items = std::make_shared<const std::vector<LibraryItem>>();
  LibraryItems snapshot() const {
    std::lock_guard g(lock);
    return items;
  }
};

std::shared_ptr<LibraryIndex> empty_library_index();
std::shared_ptr<LibraryIndex> library_for_folder(const std::filesystem::path& folder);
LibraryItems loaded_library_items(const std::optional<std::filesystem::path>& folder);
std::vector<std::filesystem::path> library_config_files(const std::optional<std::filesystem::path>& folder);

// The library's cache: a folder without an entry, or one 5 s old and not refreshing,
// is rebuilt on a new thread. Returns at once.
inline constexpr std::chrono::seconds kLibraryRefresh = library::kLibraryRefresh;
// `force`: a configuration file changed, so the entry's age does not count.
void refresh_library_cache_async(const std::filesystem::path& folder, bool force = false);
// The library owner's index builder; until it lands the index holds no items.
using LibraryIndexBuilder = std::function<std::vector<LibraryItem>(const std::filesystem::path&)>;
LibraryIndexBuilder set_library_index_builder(LibraryIndexBuilder builder);
void clear_library_cache();
// Dates every kept entry ten seconds back, so the next look-up rebuilds it.
void age_library_cache();

using library::is_home_dir;
using library::project_root_of;
using library::team_shared_library_dir;

}  // namespace drav::agent
