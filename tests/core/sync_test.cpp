// Shared cells, process-wide values, the injectable clock and named threads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "drav/core/channel.h"
#include "drav/core/clock.h"
#include "drav/core/log.h"
#include "drav/core/once.h"
#include "drav/core/shared_cell.h"
#include "drav/core/thread.h"
#include "drav/core/thread_count.h"

namespace drav::core {
namespace {

using namespace std::chrono_literals;

TEST(CoreSharedCell, HolderThatThrowsPoisonsTheCell) {
  SharedCell<std::vector<int>> cell(std::vector<int>{1});
  try {
    // The guard is destroyed while the exception unwinds the block, and that is what marks the
    // cell.
    auto g = cell.lock();
    g->push_back(2);
    throw std::runtime_error("half done");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(cell.is_poisoned());
  {
    auto g = cell.lock();
    EXPECT_TRUE(g.was_poisoned());
    // Poisoning undoes nothing: the 2 pushed before the throw is still there beside the first 1.
    EXPECT_EQ(g->size(), 2u);  // the value stays reachable
    g.clear_poison();
  }
  EXPECT_FALSE(cell.is_poisoned());
  EXPECT_FALSE(cell.lock().was_poisoned());
}

TEST(CoreSharedCell, GuardMadeDuringUnwindingPoisonsOnlyIfItFails) {
  // A guard taken inside a destructor that runs while unwinding, and released
  // normally there, did not fail.
  SharedCell<int> cell(0);
  // Its destructor takes and releases a guard while the exception is already in flight. A guard
  // that asked only whether some exception is active would wrongly poison the cell here.
  struct Cleanup {
    SharedCell<int>& c;
    ~Cleanup() {
      auto g = c.lock();
      *g = 9;
    }
  };
  try {
    Cleanup cleanup{cell};
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(cell.is_poisoned());
  // The 9 proves that the destructor did run, so the check above was not passed by a guard that
  // never existed.
  EXPECT_EQ(cell.snapshot(), 9);
}

TEST(CoreSharedCell, ExplicitPoisonAndTryLock) {
  SharedCell<int> cell(1);
  {
    auto g = cell.lock();
    g.poison();
    EXPECT_FALSE(cell.try_lock().has_value());  // held here
  }
  // The first guard has gone with its scope, so the lock is free; poison does not stop try_lock
  // from handing out a guard.
  auto g = cell.try_lock();
  ASSERT_TRUE(g.has_value());
  EXPECT_TRUE(g->was_poisoned());
}

TEST(CoreSharedCell, ConcurrentUpdatesAreSerialised) {
  SharedCell<long> cell(0);
  std::vector<std::thread> ts;
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([&] {
      // Eight threads adding 10,000 each must give 80,000; increments that overlapped would lose
      // some of them.
      for (int i = 0; i < 10000; ++i) cell.with([](long& v) { ++v; });
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(cell.snapshot(), 80000);
}

TEST(CoreSharedRwCell, FailingWriterPoisonsFailingReaderDoesNot) {
  SharedRwCell<std::string> cell(std::string("a"));
  try {
    auto r = cell.read();
    throw std::runtime_error("reader");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(cell.is_poisoned());
  try {
    auto w = cell.write();
    *w = "b";
    throw std::runtime_error("writer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(cell.is_poisoned());
  // The guard is a temporary and is released at the end of the statement, so the later write lock
  // does not wait on it.
  EXPECT_TRUE(cell.read().was_poisoned());
  EXPECT_EQ(*cell.read(), "b");
  cell.clear_poison();
  EXPECT_FALSE(cell.write().was_poisoned());
}

TEST(CoreSharedRwCell, ReadersShareTheLock) {
  SharedRwCell<int> cell(3);
  auto r1 = cell.read();
  auto r2 = cell.read();  // would deadlock if readers excluded each other
  EXPECT_EQ(*r1 + *r2, 6);
}

// A plain int is enough while the initialiser runs on one thread at a time; the test reads it
// after joining the workers.
int g_once_calls = 0;
Once<std::string> g_value([] {
  ++g_once_calls;
  return std::string("computed");
});

TEST(CoreOnce, ComputesOnceAcrossThreadsAndResetsForTests) {
  // Starts from an empty cell and a zero count, so the test also holds when it is repeated in one
  // process.
  g_value.reset_for_test();
  g_once_calls = 0;
  std::vector<std::thread> ts;
  std::atomic<int> same{0};
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([&] {
      if (g_value.get() == "computed") ++same;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(same, 8);
  EXPECT_EQ(g_once_calls, 1);
  // A reset computes nothing by itself: the cell is not ready until the next get, which brings the
  // count to 2.
  g_value.reset_for_test();
  EXPECT_FALSE(g_value.is_ready());
  EXPECT_EQ(g_value.get(), "computed");
  EXPECT_EQ(g_once_calls, 2);
  g_value.set_for_test("pinned");
  EXPECT_EQ(g_value.get(), "pinned");
}

TEST(CoreOnce, GetOrInitIgnoresLaterInitialisers) {
  Once<int> v;
  EXPECT_EQ(v.get_or_init([] { return 1; }), 1);
  EXPECT_EQ(v.get_or_init([] { return 2; }), 1);
}

TEST(CoreClock, ManualClockMovesOnlyWhenTold) {
  ManualClock clock;
  Clock& c = clock;
  auto s0 = c.steady_now();
  auto w0 = c.system_now();
  EXPECT_EQ(c.steady_now(), s0);
  clock.advance(1500ms);
  EXPECT_EQ(c.steady_now() - s0, 1500ms);
  EXPECT_EQ(c.system_now() - w0, 1500ms);
  // Sets the wall time outright, so the earlier 1500 ms advance no longer shows in it and the gap
  // to w0 is exactly 24 hours.
  clock.set_system(w0 - 24h);  // wall time may go back; steady time may not
  EXPECT_EQ(c.steady_now() - s0, 1500ms);
  EXPECT_EQ(w0 - c.system_now(), 24h);
}

TEST(CoreClock, SystemClockIsReal) {
  auto a = system_clock().steady_now();
  auto b = std::chrono::steady_clock::now();
  EXPECT_LE(a, b);
  EXPECT_LT(std::chrono::abs(system_clock().system_now() - std::chrono::system_clock::now()), 5s);
}

TEST(CoreThread, NamesAreCutAtFifteenBytesOnACharacterBoundary) {
  struct Case {
    std::string_view in, out;
  };
  // "drav-checkpoint" is exactly 15 bytes and stays whole. The last case has 14 letters and a
  // two-byte character, 16 bytes in all; a cut at 15 would split that character, so it is dropped
  // entirely.
  for (auto c : {Case{"drav-checkpoint", "drav-checkpoint"}, Case{"drav-checkpoint-2", "drav-checkpoint"},
                 Case{"short", "short"}, Case{"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"}}) {
    EXPECT_EQ(thread_name_for(c.in), c.out) << c.in;
  }
}

TEST(CoreThread, SpawnedThreadCarriesItsName) {
  auto [tx, rx] = Channel<std::string>::bounded(1);
  // The name is read inside the new thread and sent back, so the check covers what the thread
  // carries, not what was asked for.
  ASSERT_TRUE(spawn_named("drav-test-worker-long", [tx = tx]() mutable {
    (void)tx.send(current_thread_name());
  }));
  EXPECT_EQ(rx.recv_timeout(10s).value(), "drav-test-worke");

  auto t = spawn_joined("joinable", [] { EXPECT_EQ(current_thread_name(), "joinable"); });
  ASSERT_TRUE(t);
  t->join();
}

TEST(CoreThread, CoreCountIsTheMachinesOnlineProcessors) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  ASSERT_GT(online, 0);
  EXPECT_EQ(core_count(), static_cast<unsigned>(online));
}

TEST(CoreThread, JoinedThreadWaitsForItsWorkerWhenDroppedOrReplaced) {
  // The workers sleep before they count, so an owner that did not wait would see them unfinished.
  std::atomic<int> finished{0};
  std::atomic<bool> released{false};
  auto slow = [&finished] {
    std::this_thread::sleep_for(50ms);
    ++finished;
  };
  // Cannot finish before released is set, which keeps the count at exactly 1 when the first worker
  // is replaced.
  auto held = [&finished, &released] {
    while (!released.load()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    ++finished;
  };
  {
    auto first = spawn_joined("joined-first", slow);
    ASSERT_TRUE(first);
    auto second = spawn_joined("joined-second", held);
    ASSERT_TRUE(second);
    *first = std::move(*second);
    EXPECT_EQ(finished.load(), 1) << "replacing waits for the thread it drops";
    EXPECT_TRUE(first->joinable());
    EXPECT_FALSE(second->joinable());
    // Must come before the scope ends, or the owner's destructor would wait for a worker that
    // never leaves its loop.
    released = true;
  }
  EXPECT_EQ(finished.load(), 2) << "leaving the scope waits for the thread it holds";

  testing::refuse_thread_starts("joined-refused");
  auto refused = spawn_joined("joined-refused", slow);
  // Lifted before the assertion, since a failing ASSERT returns from the test at once and would
  // leave the refusal on for later tests.
  testing::refuse_thread_starts("");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().os_code, EAGAIN);
}

TEST(CoreThreadCount, AMarkCountsUntilItsThreadsFunctionEndsOrItsStartIsRefused) {
  ThreadCount count;
  EXPECT_TRUE(count.wait_idle(0ms));

  std::atomic<bool> released{false};
  // The mark lives in the thread's function object, so it is counted for as long as that object
  // exists.
  ASSERT_TRUE(spawn_named("count-held", [mark = count.mark(), &released] {
    while (!released.load()) std::this_thread::sleep_for(1ms);
  }));
  EXPECT_FALSE(count.wait_idle(100ms)) << "a running thread's mark is counted";
  released = true;
  EXPECT_TRUE(count.wait_idle(30s));

  testing::refuse_thread_starts("count-refused");
  auto refused = spawn_named("count-refused", [mark = count.mark()] {});
  testing::refuse_thread_starts("");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(count.wait_idle(0ms)) << "a refused start drops its mark";

  {
    // One mark for a, still one after the move to b, two with c. The assignment drops c's own and
    // takes over a's, leaving one, and the scope's end brings the count to zero.
    auto a = count.mark();
    auto b = std::move(a);
    auto c = count.mark();
    c = std::move(b);  // drops c's own mark, takes a's
    EXPECT_FALSE(count.wait_idle(0ms));
  }
  EXPECT_TRUE(count.wait_idle(0ms)) << "a moved mark is counted once";
}

void log_to_stderr(log::Level, std::string_view target, std::string_view message) {
  // A string_view need not end in a NUL, so the lengths are passed as precisions, which printf
  // takes as int.
  std::fprintf(stderr, "%.*s %.*s\n", int(target.size()), target.data(), int(message.size()), message.data());
}

// With the address space capped just above what is in use, no thread stack fits.
[[noreturn]] void start_with_no_room_for_a_stack() {
  log::reset_for_tests();
  log::set_logger(&log_to_stderr);
  log::set_max_level(5);
  std::size_t pages = 0;
  // The first number in statm is the size of the process's address space in pages.
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  if (pages == 0) std::_Exit(2);
  // Leaves 1 MiB above present use: 10,000 pages of 4,096 bytes would give 40,960,000 + 1,048,576
  // = 42,008,576 bytes.
  const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 20);
  const rlimit limit{cap, cap};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  std::atomic<bool> ran{false};
  spawn_named_or_log("drav-refused", [&ran] { ran = true; });
  // Each outcome has its own exit code: 2 for an unread size, 3 for a limit not set, 4 for a
  // thread that ran. The parent accepts only 0.
  std::_Exit(ran ? 4 : 0);
}

TEST(CoreThread, RefusedStartIsLogged) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
  // A fresh process: no cached thread stacks that a start could reuse.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is matched against the child's stderr, which is why the child installs a logger
  // that prints target and message there.
  EXPECT_EXIT(start_with_no_room_for_a_stack(), ::testing::ExitedWithCode(0),
              "drav::thread drav-refused: could not start thread");
}

}  // namespace
}  // namespace drav::core
