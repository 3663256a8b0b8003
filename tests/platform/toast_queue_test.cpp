/*
 * Checks the process-wide toast list: order, taking the whole list at once, the broken state, and
 * many pushing threads against one taker. The tests share that list, so they empty it before
 * pushing.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "drav/platform/opener.h"

namespace {

using drav::platform::push_toast;
using drav::platform::take_toasts;

TEST(ToastQueue, TakesEverythingInOrder) {
  take_toasts();
  push_toast("one");
  push_toast("two");
  push_toast("three");
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(take_toasts().empty());
}

TEST(ToastQueue, BrokenListDropsPushesAndTakesNothing) {
  // In a child process, so the broken list does not outlive the test.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    take_toasts();
    push_toast("before");
    drav::platform::mark_toast_list_broken();
    // The exit code tells which check failed: 1 for the broken mark, 2 for a first take that
    // returned texts, 4 for a second. Even "before", pushed ahead of the mark, must not come back.
    int code = drav::platform::toast_list_broken() ? 0 : 1;
    push_toast("after");
    if (!take_toasts().empty()) code |= 2;
    if (!take_toasts().empty()) code |= 4;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(drav::platform::toast_list_broken());
}

TEST(ToastQueue, ConcurrentPushesAreNeitherLostNorRepeated) {
  take_toasts();
  constexpr int kThreads = 8;
  constexpr int kPushes = 50000;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> pushers;
  for (int t = 0; t < kThreads; ++t) {
    pushers.emplace_back([t, &running] {
      for (int i = 0; i < kPushes; ++i) push_toast(std::to_string(t) + ":" + std::to_string(i));
      // Counted down after the thread's last push, so at zero no push is outstanding.
      running.fetch_sub(1);
    });
  }
  // The frame loop takes the whole list about 60 times a second.
  std::vector<std::vector<int>> seen(kThreads);
  auto absorb = [&](const std::vector<std::string>& texts) {
    for (const std::string& s : texts) {
      const auto colon = s.find(':');
      // The text "3:41" appends 41 to seen[3].
      seen[std::size_t(std::stoi(s.substr(0, colon)))].push_back(std::stoi(s.substr(colon + 1)));
    }
  };
  while (running.load() > 0) {
    absorb(take_toasts());
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  for (std::thread& t : pushers) t.join();
  // Texts pushed after the loop's last take are still in the list, so one more take is needed
  // after the joins.
  absorb(take_toasts());
  for (int t = 0; t < kThreads; ++t) {
    // The size is asserted first because the loop below indexes up to kPushes.
    ASSERT_EQ(seen[std::size_t(t)].size(), std::size_t(kPushes)) << t;
    // Each thread's texts arrive once each, in the order it pushed them.
    for (int i = 0; i < kPushes; ++i) ASSERT_EQ(seen[std::size_t(t)][std::size_t(i)], i) << t;
  }
}

}  // namespace
