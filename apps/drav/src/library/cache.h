#pragma once
// The last library index of each working folder, handed out at once as a shared handle and
// rebuilt on a background thread at most once every five seconds per folder. It is the one
// cache of the library: the agent, the MCP client, the Library page and the command line all
// read it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "library/records.h"

namespace drav::core {
class Clock;
}

namespace drav::library {

struct LibrarySettings;
using SharedIndex = std::shared_ptr<const LibraryIndex>;

inline constexpr std::chrono::seconds kLibraryRefresh{5};

SharedIndex empty_library_index();
// Never scans: the folder's cached index (the empty placeholder while its first scan runs).
SharedIndex library_for_folder(const std::optional<std::filesystem::path>& folder);
// The same for a folder given as a path, the empty path for none.
SharedIndex library_for_path(const std::filesystem::path& folder);
// Scans now and stores the result for the folder.
SharedIndex load_library_shared(const std::optional<std::filesystem::path>& folder);
// The folder's index only when a scan has stored one.
SharedIndex cached_library_for(const std::optional<std::filesystem::path>& folder);
// The stored index while it is younger than the refresh age, else a scan now (stored too).
SharedIndex library_for_folder_now(const std::optional<std::filesystem::path>& folder);
void refresh_library_cache_async(const std::optional<std::filesystem::path>& folder);
// Every change of an entry (a store, an expiry, a switch) gives it a new generation: a
// background rebuild that began under an older one read files that have changed since, and its
// result is dropped.
void store_library_cache(const std::optional<std::filesystem::path>& folder, SharedIndex index);
// After the program writes library, prompt or MCP files: every entry is due at its next read.
void expire_library_caches();
// After library.json was saved: every cached index is replaced by a copy whose items are on or
// off as the saved settings say, so readers see a switch at once, without a rescan.
void apply_library_settings(const LibrarySettings& settings);
// Run after the cache is aged (the MCP client drops its server state).
void set_forget_mcp_server_list(std::function<void()> hook);

// For tests: the clock the cache dates entries by, the scan it runs (empty for the real one),
// and forgetting every entry.
void set_library_clock_for_tests(const core::Clock* clock);
using LibraryScanner = std::function<LibraryIndex(const std::optional<std::filesystem::path>&)>;
LibraryScanner set_library_scanner_for_tests(LibraryScanner scanner);
void clear_library_cache_for_tests();

}  // namespace drav::library
