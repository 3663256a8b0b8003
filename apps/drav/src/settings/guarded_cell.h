#pragma once
// A shared cell that callers leave alone once a holder failed: a poisoned cell answers
// false and fn is not run (readers then see defaults or nothing).
#include <utility>

#include "drav/core/shared_cell.h"

namespace drav::settings::detail {

template <class T>
class GuardedCell {
 public:
  // Runs fn(value) under the lock; false (fn not run) when the cell is poisoned.
  template <class F>
  bool with(F&& fn) {
    auto guard = cell_.lock();
    if (guard.was_poisoned()) return false;
    std::forward<F>(fn)(*guard);
    return true;
  }

  // Tests reach the poisoned state the way a failing holder would.
  void poison_for_test() {
    try {
      auto guard = cell_.lock();
      throw 0;
    } catch (...) {
    }
  }

  void reset_for_test(T value) {
    auto guard = cell_.lock();
    *guard = std::move(value);
    guard.clear_poison();
  }

 private:
  core::SharedCell<T> cell_;
};

}  // namespace drav::settings::detail
