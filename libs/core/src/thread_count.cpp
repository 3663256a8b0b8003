/*
 * Counts running work: mark() adds one, releasing the Mark takes it off, and wait_idle() waits for
 * zero or the time limit.
 */
#include "drav/core/thread_count.h"

namespace drav::core {

ThreadCount::Mark& ThreadCount::Mark::operator=(Mark&& other) noexcept {
  if (this != &other) {
    release();
    count_ = other.count_;
    other.count_ = nullptr;
  }
  return *this;
}

void ThreadCount::Mark::release() noexcept {
  if (!count_) return;
  ThreadCount* count = count_;
  // Cleared first, so a second release does nothing.
  count_ = nullptr;
  std::lock_guard g(count->lock_);
  if (--count->running_ == 0) count->idle_.notify_all();
}

ThreadCount::Mark ThreadCount::mark() {
  std::lock_guard g(lock_);
  ++running_;
  return Mark(this);
}

bool ThreadCount::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock g(lock_);
  return idle_.wait_for(g, limit, [&] { return running_ == 0; });
}

}  // namespace drav::core
