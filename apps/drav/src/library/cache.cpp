#include "library/cache.h"

#include <atomic>
#include <map>
#include <mutex>

#include "drav/core/clock.h"
#include "drav/core/thread.h"
#include "library/scan.h"
#include "library/settings_file.h"

namespace drav::library {
namespace fs = std::filesystem;
namespace {

struct Entry {
  core::Clock::SteadyTime refreshed_at{};
  SharedIndex index;
  bool refreshing = false;
  bool ready = false;
};

struct Cache {
  std::mutex lock;
  std::map<fs::path, Entry> entries;  // by the path text unchanged
  LibraryScanner scanner;
  std::function<void()> forget_mcp;
};

Cache& cache() {
  static Cache* c = new Cache;  // rebuild threads may outlive the statics' teardown
  return *c;
}

std::atomic<const core::Clock*> g_clock{nullptr};

core::Clock::SteadyTime now() {
  const core::Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? c->steady_now() : std::chrono::steady_clock::now();
}

fs::path key_of(const std::optional<fs::path>& folder) { return folder.value_or(fs::path()); }

LibraryIndex run_scan(const fs::path& key) {
  LibraryScanner scanner;
  {
    std::lock_guard g(cache().lock);
    scanner = cache().scanner;
  }
  const std::optional<fs::path> folder = key.empty() ? std::nullopt : std::optional<fs::path>(key);
  return scanner ? scanner(folder) : scan_library(folder);
}

}  // namespace

SharedIndex empty_library_index() { return std::make_shared<const LibraryIndex>(); }

void store_library_cache(const std::optional<fs::path>& folder, SharedIndex index) {
  Cache& c = cache();
  std::lock_guard g(c.lock);
  c.entries.insert_or_assign(key_of(folder), Entry{now(), std::move(index), false, true});
}

SharedIndex load_library_shared(const std::optional<fs::path>& folder) {
  auto index = std::make_shared<const LibraryIndex>(run_scan(key_of(folder)));
  store_library_cache(folder, index);
  return index;
}

void refresh_library_cache_async(const std::optional<fs::path>& folder) {
  const fs::path key = key_of(folder);
  Cache& c = cache();
  {
    std::lock_guard g(c.lock);
    const auto at = now();
    auto it = c.entries.find(key);
    if (it == c.entries.end()) {
      c.entries.emplace(key, Entry{at, empty_library_index(), true, false});
    } else if (!it->second.refreshing && at - it->second.refreshed_at >= kLibraryRefresh) {
      it->second.refreshing = true;
    } else {
      return;
    }
  }
  auto rebuild = [key] {
    auto index = std::make_shared<const LibraryIndex>(run_scan(key));
    store_library_cache(key.empty() ? std::nullopt : std::optional<fs::path>(key), std::move(index));
  };
  if (!core::spawn_named("drav-library", std::move(rebuild))) {
    // No thread: clear the mark so a later read tries again.
    std::lock_guard g(c.lock);
    if (auto it = c.entries.find(key); it != c.entries.end()) it->second.refreshing = false;
  }
}

SharedIndex library_for_folder(const std::optional<fs::path>& folder) {
  refresh_library_cache_async(folder);
  Cache& c = cache();
  std::lock_guard g(c.lock);
  const auto it = c.entries.find(key_of(folder));
  if (it == c.entries.end() || !it->second.index) return empty_library_index();
  return it->second.index;
}

SharedIndex cached_library_for(const std::optional<fs::path>& folder) {
  Cache& c = cache();
  std::lock_guard g(c.lock);
  const auto it = c.entries.find(key_of(folder));
  if (it == c.entries.end() || !it->second.ready) return nullptr;
  return it->second.index;
}

void expire_library_caches() {
  std::function<void()> forget;
  {
    Cache& c = cache();
    std::lock_guard g(c.lock);
    for (auto& [key, e] : c.entries) e.refreshed_at -= std::chrono::seconds(10);
    forget = c.forget_mcp;
  }
  if (forget) forget();
}

void apply_library_settings(const LibrarySettings& settings) {
  Cache& c = cache();
  std::lock_guard g(c.lock);
  for (auto& [key, e] : c.entries) {
    if (!e.index) continue;
    auto items = std::make_shared<std::vector<LibraryItem>>(*e.index->items);
    for (std::size_t i = 0; i < items->size() && i < e.index->trust.size(); ++i)
      (*items)[i].enabled = is_item_enabled(e.index->trust[i], settings);
    auto copy = std::make_shared<LibraryIndex>(*e.index);
    copy->items = std::move(items);
    e.index = std::move(copy);
  }
}

void set_forget_mcp_server_list(std::function<void()> hook) {
  std::lock_guard g(cache().lock);
  cache().forget_mcp = std::move(hook);
}

void set_library_clock_for_tests(const core::Clock* clock) { g_clock.store(clock, std::memory_order_release); }

LibraryScanner set_library_scanner_for_tests(LibraryScanner scanner) {
  std::lock_guard g(cache().lock);
  std::swap(cache().scanner, scanner);
  return scanner;
}

void clear_library_cache_for_tests() {
  std::lock_guard g(cache().lock);
  cache().entries.clear();
}

}  // namespace drav::library
