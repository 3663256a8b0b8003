/*
 * Supplies one process-wide real clock and one moved by hand, whose steady and system times
 * advance together or are set apart, under a single mutex.
 */
#include "drav/core/clock.h"

namespace drav::core {

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

ManualClock::ManualClock()
    : steady_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)),
      system_(std::chrono::sys_days{std::chrono::year{2025} / 1 / 1}) {}

Clock::SteadyTime ManualClock::steady_now() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

Clock::SystemTime ManualClock::system_now() const {
  std::lock_guard lock(mutex_);
  return system_;
}

void ManualClock::advance(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  // The cast drops any part finer than the clock's own tick, so many tiny steps can add up to less
  // than one large step.
  steady_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
  system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
}

void ManualClock::set_system(SystemTime t) {
  std::lock_guard lock(mutex_);
  system_ = t;
}

void ManualClock::set_steady(SteadyTime t) {
  std::lock_guard lock(mutex_);
  steady_ = t;
}

}  // namespace drav::core
