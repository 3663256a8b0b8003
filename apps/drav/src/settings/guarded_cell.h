#pragma once
// A mutex-guarded value that becomes poisoned when a holder fails (an exception leaves
// the locked section). A poisoned cell is never touched again: callers get false.
#include <mutex>
#include <utility>

namespace drav::settings::detail {

template <class T>
class GuardedCell {
 public:
  GuardedCell() = default;
  explicit GuardedCell(T value) : value_(std::move(value)) {}

  // Runs fn(value) under the lock; false (fn not run) when the cell is poisoned.
  template <class F>
  bool with(F&& fn) {
    std::lock_guard lock(mu_);
    if (poisoned_) return false;
    try {
      std::forward<F>(fn)(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    return true;
  }

  bool poisoned() {
    std::lock_guard lock(mu_);
    return poisoned_;
  }

  // Tests reach the poisoned state the way a failing holder would.
  void poison_for_test() {
    try {
      with([](T&) { throw 0; });
    } catch (...) {
    }
  }

  void reset_for_test(T value) {
    std::lock_guard lock(mu_);
    poisoned_ = false;
    value_ = std::move(value);
  }

 private:
  std::mutex mu_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace drav::settings::detail
