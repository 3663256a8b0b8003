// The per-folder library cache on a test clock, with a counting scan in place of the real one.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <condition_variable>
#include <mutex>

#include "drav/core/clock.h"
#include "drav/core/thread.h"
#include "agent/context/library_index.h"
#include "library/cache.h"
#include "library/settings_file.h"
#include "support/counted_new.h"
#include "support/temp_home.h"

namespace drav::library {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// True once `done` holds, within a minute.
bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class LibraryCacheTest : public test::TempHomeTest {
 protected:
  LibraryCacheTest() {
    set_library_clock_for_tests(&clock_);
    clear_library_cache_for_tests();
    set_library_scanner_for_tests([this](const std::optional<fs::path>& folder) {
      std::unique_lock l(m_);
      cv_.wait(l, [&] { return open_; });  // scans finish only when the test lets them
      LibraryIndex index;
      LibraryItem item;
      item.name = folder ? folder->string() : "<none>";
      item.description = std::to_string(++scans_);
      index.items = std::make_shared<const std::vector<LibraryItem>>(std::vector<LibraryItem>{item});
      return index;
    });
  }
  ~LibraryCacheTest() override {
    release();
    set_library_scanner_for_tests({});
    set_library_clock_for_tests(nullptr);
    // Rebuilds still running may store after this; the next test clears the cache first.
  }
  void release() {
    std::lock_guard l(m_);
    open_ = true;
    cv_.notify_all();
  }
  static SharedIndex kept_index() {
    LibraryIndex index;
    LibraryItem item;
    item.name = "kept";
    index.items = std::make_shared<const std::vector<LibraryItem>>(std::vector<LibraryItem>{item});
    index.trust = {ItemTrust{"skill:kept", std::nullopt, false}};
    return std::make_shared<const LibraryIndex>(std::move(index));
  }
  int scans() {
    std::lock_guard l(m_);
    return scans_;
  }
  // Waits until `n` scans have ended and their results are stored.
  bool stored(const fs::path& folder, int n) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
      if (auto idx = cached_library_for(folder); idx && !idx->items->empty() && idx->items->front().description == std::to_string(n))
        return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  core::ManualClock clock_;
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  int scans_ = 0;
};

TEST_F(LibraryCacheTest, PlaceholderThenOneScanThenTheIndex) {
  const fs::path f = "/tmp/some-folder";
  SharedIndex first = library_for_folder(f);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->items->empty());
  EXPECT_EQ(cached_library_for(f), nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(library_for_folder(f)->items->empty());
  release();
  ASSERT_TRUE(stored(f, 1));
  EXPECT_EQ(library_for_folder(f)->items->front().name, f.string());
  EXPECT_EQ(scans(), 1);
}

TEST_F(LibraryCacheTest, DueAfterFiveSecondsAndAtOnceAfterExpiry) {
  release();
  const fs::path f = "/tmp/a";
  (void)library_for_folder(f);
  ASSERT_TRUE(stored(f, 1));
  clock_.advance(4999ms);
  (void)library_for_folder(f);
  // A scan started here would be the second one; none may be stored or counted.
  EXPECT_EQ(scans(), 1);
  clock_.advance(1ms);
  (void)library_for_folder(f);
  (void)library_for_folder(f);
  ASSERT_TRUE(stored(f, 2));
  EXPECT_EQ(scans(), 2);
  expire_library_caches();
  (void)library_for_folder(f);
  ASSERT_TRUE(stored(f, 3));
}

TEST_F(LibraryCacheTest, SynchronousLoadStoresAndKeysAreTexts) {
  release();
  SharedIndex loaded = load_library_shared(fs::path("/tmp/b"));
  EXPECT_EQ(cached_library_for(fs::path("/tmp/b")), loaded);
  EXPECT_EQ(cached_library_for(fs::path("/tmp/b/")), nullptr);
  EXPECT_EQ(cached_library_for(std::nullopt), nullptr);
  EXPECT_EQ(load_library_shared(std::nullopt)->items->front().name, "<none>");
  EXPECT_NE(cached_library_for(std::nullopt), nullptr);
  bool forgot = false;
  set_forget_mcp_server_list([&] { forgot = true; });
  expire_library_caches();
  set_forget_mcp_server_list({});
  EXPECT_TRUE(forgot);
}

// A background rebuild reads the files before something newer changes the entry: a store (a
// synchronous load), a switch or an expiry (a write). Its older result is dropped each time.
TEST_F(LibraryCacheTest, ARebuildBegunBeforeAChangeIsDropped) {
  std::mutex m;
  std::condition_variable cv;
  int started = 0, allowed = 0;
  // Scan n answers a skill named "scan<n>" once it is allowed.
  set_library_scanner_for_tests([&](const std::optional<fs::path>&) {
    std::unique_lock l(m);
    const int n = ++started;
    cv.notify_all();
    cv.wait(l, [&] { return allowed >= n; });
    LibraryIndex index;
    LibraryItem item;
    item.name = "scan" + std::to_string(n);
    index.items = std::make_shared<const std::vector<LibraryItem>>(std::vector<LibraryItem>{item});
    return index;
  });
  auto has_started = [&](int n) {
    std::lock_guard l(m);
    return started >= n;
  };
  auto allow = [&](int n) {
    std::lock_guard l(m);
    allowed = n;
    cv.notify_all();
  };
  LibrarySettings off;
  off.disabled = {"skill:kept"};
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> changes = {
      {"store", [](const fs::path& f) { store_library_cache(f, kept_index()); }},
      {"switch", [&](const fs::path&) { apply_library_settings(off); }},
      {"expiry", [](const fs::path&) { expire_library_caches(); }},
  };
  int n = 0;
  for (const auto& [what, change] : changes) {
    const fs::path f = "/tmp/drop-" + what;
    store_library_cache(f, kept_index());
    clock_.advance(5s);
    (void)library_for_folder(f);
    ++n;
    ASSERT_TRUE(eventually([&] { return has_started(n); })) << what;
    change(f);
    const SharedIndex after_change = cached_library_for(f);
    ASSERT_TRUE(after_change) << what;
    if (what == "switch") {
      EXPECT_FALSE(after_change->items->front().enabled);
    }
    allow(n);
    // The next rebuild starts only once this one has let go of the entry.
    clock_.advance(5s);
    ASSERT_TRUE(eventually([&] {
      (void)library_for_folder(f);
      return has_started(n + 1);
    })) << what;
    EXPECT_EQ(cached_library_for(f), after_change) << what;
    ++n;
    allow(n);
    const std::string name = "scan" + std::to_string(n);
    EXPECT_TRUE(eventually([&] {
      auto idx = cached_library_for(f);
      return idx && !idx->items->empty() && idx->items->front().name == name;
    })) << what;
  }
}

// The MCP client's forcing read: the stored index while it is young, a scan once it is 5 s old.
TEST_F(LibraryCacheTest, ForcingReadScansOnlyAStaleOrMissingEntry) {
  release();
  const fs::path f = "/tmp/now";
  SharedIndex first = library_for_folder_now(f);  // nothing stored: scans now
  EXPECT_EQ(scans(), 1);
  EXPECT_EQ(cached_library_for(f), first);
  clock_.advance(4999ms);
  EXPECT_EQ(library_for_folder_now(f), first);
  EXPECT_EQ(scans(), 1);
  clock_.advance(1ms);
  SharedIndex second = library_for_folder_now(f);
  EXPECT_EQ(scans(), 2);
  EXPECT_NE(second, first);
  EXPECT_EQ(cached_library_for(f), second);
}

// No thread for the rebuild: the entry is not left marked as rebuilding for ever; the next due
// read tries again (after the usual wait, not in every frame).
TEST_F(LibraryCacheTest, ARebuildThatCannotStartIsTriedAgainWhenDue) {
  release();
  const fs::path f = "/tmp/no-thread";
  core::testing::refuse_thread_starts("drav-library");
  EXPECT_TRUE(library_for_folder(f)->items->empty());
  core::testing::refuse_thread_starts("");
  EXPECT_TRUE(library_for_folder(f)->items->empty());  // not yet due
  EXPECT_EQ(scans(), 0);
  clock_.advance(5s);
  (void)library_for_folder(f);
  ASSERT_TRUE(stored(f, 1));
}

// Screens look their folder's library up in every frame; once it is stored, a look-up copies
// nothing (the folder's path is longer than any short-string buffer here).
TEST_F(LibraryCacheTest, ALookUpOfAStoredFolderAllocatesNothing) {
  release();
  const fs::path folder = "/tmp/a-folder-whose-path-is-long-enough-to-live-on-the-heap/src";
  const std::optional<fs::path> given = folder;
  store_library_cache(folder, load_library_shared(folder));
  (void)agent::library_for_folder(folder);  // the pane's view is made once per index
  long n = test::allocations_in([&] {
    for (int i = 0; i < 100; ++i) {
      (void)library_for_folder(given);
      (void)library_for_path(folder);
      (void)cached_library_for(given);
      (void)agent::library_for_folder(folder);
    }
  });
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace drav::library
