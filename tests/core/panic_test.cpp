#include "drav/core/panic.h"

#include <pthread.h>

#include <exception>
#include <stdexcept>

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace drav {
namespace {

TEST(CorePanic, HookChainRunsThenAborts) {
  EXPECT_DEATH(
      {
        auto previous = set_panic_hook(nullptr);
        set_panic_hook([previous](const PanicInfo& info) {
          std::fprintf(stderr, "note:%.*s;", static_cast<int>(info.message.size()), info.message.data());
          previous(info);
        });
        panic("boom");
      },
      "note:boom;thread 'main' panicked at ");
}

// std::terminate names itself (and the exception it ends on) before the abort.
TEST(CorePanic, TerminateSaysSoBeforeItAborts) {
  EXPECT_DEATH(
      {
        install_terminate_panic();
        try {
          throw std::runtime_error("disk on fire");
        } catch (...) {
          std::terminate();
        }
      },
      "std::terminate called after an uncaught exception: disk on fire");
  EXPECT_DEATH(
      {
        install_terminate_panic();
        std::terminate();
      },
      "std::terminate called without an active exception");
}

TEST(CorePanic, FrameFlagTurnsThePanicIntoAFrameFault) {
  auto previous = set_panic_hook([](const PanicInfo&) {});
  frame_flag_cell() = true;
  try {
    panic("inside a frame");
    FAIL() << "panic returned";
  } catch (const FrameFault& f) {
    EXPECT_STREQ(f.what(), "inside a frame");
  }
  frame_flag_cell() = false;
  set_panic_hook(previous);
}

TEST(CorePanic, ThreadNames) {
  std::string named, unnamed;
  std::thread([&] {
    ::pthread_setname_np(::pthread_self(), "drav-worker");
    named = panic_thread_name();
  }).join();
  std::thread([&] { unnamed = panic_thread_name(); }).join();
  EXPECT_EQ(named, "drav-worker");
  EXPECT_EQ(unnamed, "unnamed");
}

}  // namespace
}  // namespace drav
