// The wake a worker raises for a thread polling it beside other descriptors.
#include "drav/platform/wake_fd.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>

namespace drav::platform {
namespace {

bool readable(const WakeFd& w, int timeout_ms) {
  pollfd fd{w.fd(), POLLIN, 0};
  return ::poll(&fd, 1, timeout_ms) == 1 && (fd.revents & POLLIN) != 0;
}

TEST(WakeFd, RaisesFoldIntoOneDrainAndADrainedWakeIsQuiet) {
  auto w = WakeFd::open();
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_FALSE(readable(*w, 0));
  EXPECT_FALSE(w->drain());
  for (int i = 0; i < 1000; ++i) w->raise();
  EXPECT_TRUE(readable(*w, 0));
  EXPECT_TRUE(w->drain());
  EXPECT_FALSE(readable(*w, 0));
  EXPECT_FALSE(w->drain());
  // Raised again after a drain, it reads as raised again.
  w->raise();
  EXPECT_TRUE(w->drain());
}

TEST(WakeFd, ARaiseFromAnotherThreadEndsAPoll) {
  auto w = WakeFd::open();
  ASSERT_TRUE(w);
  std::thread raiser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w->raise();
  });
  // Long enough never to run out on a loaded machine: only the raise ends it.
  EXPECT_TRUE(readable(*w, 30'000));
  raiser.join();
  EXPECT_TRUE(w->drain());
}

}  // namespace
}  // namespace drav::platform
