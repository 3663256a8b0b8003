#pragma once
// Injectable time: code with timing rules takes a Clock& so tests can move
// time by hand instead of sleeping.
#include <chrono>
#include <mutex>

namespace drav::core {

class Clock {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;
  using SystemTime = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  // Monotonic time for deadlines and intervals.
  virtual SteadyTime steady_now() const = 0;
  // Wall-clock time for stamps shown or stored.
  virtual SystemTime system_now() const = 0;
};

// The real clocks; one process-wide instance.
class SystemClock final : public Clock {
 public:
  SteadyTime steady_now() const override { return std::chrono::steady_clock::now(); }
  SystemTime system_now() const override { return std::chrono::system_clock::now(); }
};

Clock& system_clock();

// Test clock: both times stand still until advanced. Thread-safe.
class ManualClock final : public Clock {
 public:
  ManualClock();
  ManualClock(SteadyTime steady, SystemTime system) : steady_(steady), system_(system) {}

  SteadyTime steady_now() const override;
  SystemTime system_now() const override;

  // Moves both clocks forward.
  void advance(std::chrono::nanoseconds by);
  // Sets wall time alone (as when the user changes the system clock).
  void set_system(SystemTime t);
  void set_steady(SteadyTime t);

 private:
  mutable std::mutex mutex_;
  SteadyTime steady_;
  SystemTime system_;
};

}  // namespace drav::core
