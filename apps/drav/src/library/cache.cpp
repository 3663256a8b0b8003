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
  std::uint64_t generation = 0;  // the cache's count when this entry last changed
  std::uint64_t rebuild = 0;     // which background rebuild is running, while `refreshing`
  bool refreshing = false;
  bool ready = false;
};

struct Cache {
  std::mutex lock;
  std::map<fs::path, Entry> entries;  // by the path text unchanged
  std::uint64_t generation = 0;
  std::uint64_t rebuilds = 0;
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

// Screens look their folder up every frame: the key is never copied unless a rebuild starts.
const fs::path& key_of(const std::optional<fs::path>& folder) {
  static const fs::path* const none = new fs::path;
  return folder ? *folder : *none;
}
std::optional<fs::path> folder_of(const fs::path& key) {
  return key.empty() ? std::nullopt : std::optional<fs::path>(key);
}

LibraryIndex run_scan(const fs::path& key) {
  LibraryScanner scanner;
  {
    std::lock_guard g(cache().lock);
    scanner = cache().scanner;
  }
  return scanner ? scanner(folder_of(key)) : scan_library(folder_of(key));
}

// Under the lock.
void store_locked(Cache& c, const fs::path& key, SharedIndex index) {
  c.entries.insert_or_assign(key, Entry{now(), std::move(index), ++c.generation, 0, false, true});
}

}  // namespace

SharedIndex empty_library_index() {
  static const SharedIndex empty = std::make_shared<const LibraryIndex>();
  return empty;
}

void store_library_cache(const std::optional<fs::path>& folder, SharedIndex index) {
  Cache& c = cache();
  std::lock_guard g(c.lock);
  store_locked(c, key_of(folder), std::move(index));
}

SharedIndex load_library_shared(const std::optional<fs::path>& folder) {
  auto index = std::make_shared<const LibraryIndex>(run_scan(key_of(folder)));
  store_library_cache(folder, index);
  return index;
}

namespace {

// Starts a rescan of the folder when one is due; gives the index the entry holds now.
SharedIndex refresh_key(const fs::path& key) {
  Cache& c = cache();
  std::uint64_t began = 0, mine = 0;
  SharedIndex held;
  {
    std::lock_guard g(c.lock);
    const auto at = now();
    auto it = c.entries.find(key);
    if (it == c.entries.end()) {
      it = c.entries.emplace(key, Entry{at, empty_library_index(), ++c.generation, 0, true, false}).first;
    } else if (!it->second.refreshing && at - it->second.refreshed_at >= kLibraryRefresh) {
      it->second.refreshing = true;
    } else {
      return it->second.index ? it->second.index : empty_library_index();
    }
    held = it->second.index ? it->second.index : empty_library_index();
    began = it->second.generation;
    mine = it->second.rebuild = ++c.rebuilds;
  }
  // Lets go of the entry unless a later rebuild has taken it over (a store in between ends
  // this one's claim, and a new one may have started since).
  auto let_go = [key = fs::path(key), mine](Cache& cc) {
    auto it = cc.entries.find(key);
    if (it != cc.entries.end() && it->second.refreshing && it->second.rebuild == mine) it->second.refreshing = false;
  };
  auto rebuild = [key = fs::path(key), began, let_go] {
    auto index = std::make_shared<const LibraryIndex>(run_scan(key));
    Cache& cc = cache();
    std::lock_guard g(cc.lock);
    auto it = cc.entries.find(key);
    if (it == cc.entries.end() || it->second.generation != began) {
      // Something newer changed the entry while this scan read the files: what it read may be
      // older than what is shown now (a switch just saved, a file just written). An aged entry
      // is due again at once; any other holds a result at least as new.
      let_go(cc);
      return;
    }
    store_locked(cc, key, std::move(index));
  };
  if (!core::spawn_named("drav-library", std::move(rebuild))) {
    // No thread: clear the mark so a later read tries again.
    std::lock_guard g(c.lock);
    let_go(c);
  }
  return held;
}

}  // namespace

void refresh_library_cache_async(const std::optional<fs::path>& folder) { (void)refresh_key(key_of(folder)); }

SharedIndex library_for_path(const fs::path& folder) { return refresh_key(folder); }

SharedIndex library_for_folder(const std::optional<fs::path>& folder) { return library_for_path(key_of(folder)); }

SharedIndex cached_library_for(const std::optional<fs::path>& folder) {
  Cache& c = cache();
  std::lock_guard g(c.lock);
  const auto it = c.entries.find(key_of(folder));
  if (it == c.entries.end() || !it->second.ready) return nullptr;
  return it->second.index;
}

SharedIndex library_for_folder_now(const std::optional<fs::path>& folder) {
  {
    Cache& c = cache();
    std::lock_guard g(c.lock);
    const auto it = c.entries.find(key_of(folder));
    if (it != c.entries.end() && it->second.ready && now() - it->second.refreshed_at < kLibraryRefresh)
      return it->second.index;
  }
  return load_library_shared(folder);
}

void expire_library_caches() {
  std::function<void()> forget;
  {
    Cache& c = cache();
    std::lock_guard g(c.lock);
    for (auto& [key, e] : c.entries) {
      e.refreshed_at -= std::chrono::seconds(10);
      e.generation = ++c.generation;
    }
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
    e.generation = ++c.generation;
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
  ++cache().generation;
}

}  // namespace drav::library
