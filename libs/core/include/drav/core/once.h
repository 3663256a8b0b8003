#pragma once
// Process-wide values computed on first use. A Once can be a constant-initialised
// global (its initialiser is a plain function), so use before main is safe.
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace drav::core {

template <class T>
class Once {
 public:
  using Init = T (*)();

  constexpr Once() = default;
  constexpr explicit Once(Init init) : init_(init) {}
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;

  // The value, computing it with the constructor's initialiser the first time.
  const T& get() { return get_or_init(init_); }

  // The value, computing it with fn the first time; later calls ignore fn.
  template <class F>
  const T& get_or_init(F&& fn) {
    if (ready_.load(std::memory_order_acquire)) return *value_;
    std::lock_guard lock(mutex_);
    if (!ready_.load(std::memory_order_relaxed)) {
      value_.emplace(std::forward<F>(fn)());
      ready_.store(true, std::memory_order_release);
    }
    return *value_;
  }

  bool is_ready() const { return ready_.load(std::memory_order_acquire); }

  // Tests only: no reference handed out earlier may still be in use.
  void reset_for_test() {
    std::lock_guard lock(mutex_);
    ready_.store(false, std::memory_order_release);
    value_.reset();
  }
  void set_for_test(T value) {
    std::lock_guard lock(mutex_);
    value_.emplace(std::move(value));
    ready_.store(true, std::memory_order_release);
  }

 private:
  Init init_ = nullptr;
  std::mutex mutex_;
  std::atomic<bool> ready_{false};
  std::optional<T> value_;
};

}  // namespace drav::core
