// The per-folder library cache on a test clock, with a counting scan in place of the real one.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "drav/core/clock.h"
#include "library/cache.h"
#include "support/temp_home.h"

namespace drav::library {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

}  // namespace
}  // namespace drav::library
