#pragma once
// Locked shared values with poison: a holder that fails (its guard released
// while an exception unwinds, or an explicit poison()) marks the cell, so later
// holders know the value may be half-updated. The value stays usable; readers
// see the mark and may clear it.
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace drav::core {

template <class T>
class SharedCell;
template <class T>
class SharedRwCell;


namespace detail {

// The one holder of a cell's value; dropping it while an exception unwinds poisons the cell.
template <class T, class Lock>
class ExclusiveGuard {
 public:
  ExclusiveGuard(const ExclusiveGuard&) = delete;
  ExclusiveGuard& operator=(const ExclusiveGuard&) = delete;
  ExclusiveGuard(ExclusiveGuard&& other) noexcept
      : value_(std::exchange(other.value_, nullptr)),
        poisoned_(other.poisoned_),
        lock_(std::move(other.lock_)),
        was_poisoned_(other.was_poisoned_),
        unwinding_at_start_(other.unwinding_at_start_) {}
  ~ExclusiveGuard() {
    if (value_ && std::uncaught_exceptions() > unwinding_at_start_) poisoned_->store(true);
  }

  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }
  T& get() const { return *value_; }

  // The cell was poisoned when this guard took it.
  bool was_poisoned() const { return was_poisoned_; }
  // Marks the cell as left in a failed state by this holder.
  void poison() const { poisoned_->store(true); }
  void clear_poison() const { poisoned_->store(false); }

 private:
  template <class>
  friend class drav::core::SharedCell;
  template <class>
  friend class drav::core::SharedRwCell;
  ExclusiveGuard(T& value, std::atomic<bool>& poisoned, Lock lock)
      : value_(&value),
        poisoned_(&poisoned),
        lock_(std::move(lock)),
        was_poisoned_(poisoned.load()),
        unwinding_at_start_(std::uncaught_exceptions()) {}

  T* value_;
  std::atomic<bool>* poisoned_;
  Lock lock_;
  bool was_poisoned_;
  int unwinding_at_start_;
};

}  // namespace detail

template <class T>
class SharedCell {
 public:
  using Guard = detail::ExclusiveGuard<T, std::unique_lock<std::mutex>>;

  SharedCell() = default;
  explicit SharedCell(T value) : value_(std::move(value)) {}
  template <class... Args>
  explicit SharedCell(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  SharedCell(const SharedCell&) = delete;
  SharedCell& operator=(const SharedCell&) = delete;

  Guard lock() { return Guard(value_, poisoned_, std::unique_lock(mutex_)); }
  std::optional<Guard> try_lock() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return Guard(value_, poisoned_, std::move(lock));
  }

  bool is_poisoned() const { return poisoned_.load(); }
  void clear_poison() { poisoned_.store(false); }

  // Copy of the value under the lock.
  T snapshot() {
    auto g = lock();
    return *g;
  }
  void set(T value) {
    auto g = lock();
    *g = std::move(value);
  }
  // Runs fn on the value under the lock and returns its result.
  template <class F>
  decltype(auto) with(F&& fn) {
    auto g = lock();
    return std::forward<F>(fn)(*g);
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

// Many readers or one writer. Only a failing writer poisons: readers cannot
// change the value.
template <class T>
class SharedRwCell {
 public:
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&&) noexcept = default;
    const T& operator*() const { return cell_->value_; }
    const T* operator->() const { return &cell_->value_; }
    const T& get() const { return cell_->value_; }
    bool was_poisoned() const { return was_poisoned_; }

   private:
    friend class SharedRwCell;
    ReadGuard(const SharedRwCell* cell, std::shared_lock<std::shared_mutex> lock)
        : cell_(cell), lock_(std::move(lock)), was_poisoned_(cell->poisoned_.load()) {}
    const SharedRwCell* cell_;
    std::shared_lock<std::shared_mutex> lock_;
    bool was_poisoned_;
  };

  using WriteGuard = detail::ExclusiveGuard<T, std::unique_lock<std::shared_mutex>>;

  SharedRwCell() = default;
  explicit SharedRwCell(T value) : value_(std::move(value)) {}
  template <class... Args>
  explicit SharedRwCell(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  SharedRwCell(const SharedRwCell&) = delete;
  SharedRwCell& operator=(const SharedRwCell&) = delete;

  ReadGuard read() const { return ReadGuard(this, std::shared_lock(mutex_)); }
  WriteGuard write() { return WriteGuard(value_, poisoned_, std::unique_lock(mutex_)); }

  bool is_poisoned() const { return poisoned_.load(); }
  void clear_poison() { poisoned_.store(false); }

  T snapshot() const {
    auto g = read();
    return *g;
  }
  void set(T value) {
    auto g = write();
    *g = std::move(value);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace drav::core
