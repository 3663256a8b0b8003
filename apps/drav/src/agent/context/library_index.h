#pragma once
// The library items that apply to a working folder as the agent pane reads them, and the
// configuration files whose changes make a folder's library stale. The items are a view of
// the library's one cache (library/cache.h); nothing here scans or keeps folders of its own.
#include <cstdint>
#include <filesystem>
#include <memory>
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

// Made whole before it is shared and never changed after: readers need no lock.
struct LibraryIndex {
  LibraryItems items = std::make_shared<const std::vector<LibraryItem>>();
  LibraryItems snapshot() const { return items; }
};

// The folder's skills and prompts as the cache holds them now; the same handle for as long as
// the cache holds the same index. Never scans.
std::shared_ptr<LibraryIndex> library_for_folder(const std::filesystem::path& folder);
// Only once a scan of the folder has been stored.
LibraryItems loaded_library_items(const std::optional<std::filesystem::path>& folder);
std::vector<std::filesystem::path> library_config_files(const std::optional<std::filesystem::path>& folder);

using library::kLibraryRefresh;
inline void refresh_library_cache_async(const std::filesystem::path& folder) { library::refresh_library_cache_async(folder); }

using library::is_home_dir;
using library::project_root_of;
using library::team_shared_library_dir;

}  // namespace drav::agent
