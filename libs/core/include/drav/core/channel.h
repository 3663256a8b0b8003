#pragma once
// Multi-producer, single-consumer channel between threads. Bounded channels
// block `send` while full; a channel is disconnected once every Sender or the
// Receiver is gone.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace drav::core {

enum class TrySendError { Full, Disconnected };
enum class TryRecvError { Empty, Disconnected };
enum class RecvTimeoutError { Timeout, Disconnected };

// A value that could not be sent comes back to the caller.
template <class T>
struct SendFailure {
  TrySendError error;
  T value;
};

namespace channel_detail {

template <class T>
struct State {
  explicit State(std::optional<std::size_t> cap) : capacity(cap) {}

  std::mutex mutex;
  std::condition_variable readable;  // an item arrived or senders are gone
  std::condition_variable writable;  // room appeared or the receiver is gone
  std::deque<T> items;
  std::optional<std::size_t> capacity;  // nullopt: unbounded
  std::size_t senders = 0;
  bool receiver_alive = true;

  bool full() const { return capacity && items.size() >= *capacity; }
};

}  // namespace channel_detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      detach();
      state_ = other.state_;
      attach();
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      detach();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { detach(); }

  // Never blocks: Full when a bounded channel has no room.
  std::expected<void, SendFailure<T>> try_send(T value) {
    if (!state_) return std::unexpected(SendFailure<T>{TrySendError::Disconnected, std::move(value)});
    std::unique_lock lock(state_->mutex);
    if (!state_->receiver_alive)
      return std::unexpected(SendFailure<T>{TrySendError::Disconnected, std::move(value)});
    if (state_->full()) return std::unexpected(SendFailure<T>{TrySendError::Full, std::move(value)});
    state_->items.push_back(std::move(value));
    lock.unlock();
    state_->readable.notify_one();
    return {};
  }

  // Waits for room on a bounded channel; gives the value back when the
  // receiver is gone.
  std::expected<void, T> send(T value) {
    if (!state_) return std::unexpected(std::move(value));
    std::unique_lock lock(state_->mutex);
    state_->writable.wait(lock, [&] { return !state_->receiver_alive || !state_->full(); });
    if (!state_->receiver_alive) return std::unexpected(std::move(value));
    state_->items.push_back(std::move(value));
    lock.unlock();
    state_->readable.notify_one();
    return {};
  }

  bool is_disconnected() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<std::size_t>);

  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) { attach(); }

  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    bool last;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->readable.notify_all();
    state_.reset();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // For the frame loop: never blocks. Queued items are still delivered after
  // the last sender is gone; Disconnected only once the queue is empty.
  std::expected<T, TryRecvError> try_recv() {
    if (!state_) return std::unexpected(TryRecvError::Disconnected);
    std::unique_lock lock(state_->mutex);
    if (state_->items.empty())
      return std::unexpected(state_->senders == 0 ? TryRecvError::Disconnected : TryRecvError::Empty);
    return take(lock);
  }

  // Blocks until an item arrives; nullopt once every sender is gone and the
  // queue is drained.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->readable.wait(lock, [&] { return !state_->items.empty() || state_->senders == 0; });
    if (state_->items.empty()) return std::nullopt;
    return take(lock);
  }

  template <class Rep, class Period>
  std::expected<T, RecvTimeoutError> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
    return recv_deadline(std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout));
  }

  std::expected<T, RecvTimeoutError> recv_deadline(std::chrono::steady_clock::time_point deadline) {
    if (!state_) return std::unexpected(RecvTimeoutError::Disconnected);
    std::unique_lock lock(state_->mutex);
    state_->readable.wait_until(lock, deadline, [&] { return !state_->items.empty() || state_->senders == 0; });
    if (!state_->items.empty()) return take(lock);
    return std::unexpected(state_->senders == 0 ? RecvTimeoutError::Disconnected
                                                : RecvTimeoutError::Timeout);
  }

  // Items waiting right now (a snapshot; others may add more at once).
  std::size_t len() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->items.size();
  }

  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<std::size_t>);

  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  T take(std::unique_lock<std::mutex>& lock) {
    T value = std::move(state_->items.front());
    state_->items.pop_front();
    bool bounded = state_->capacity.has_value();
    lock.unlock();
    if (bounded) state_->writable.notify_one();
    return value;
  }

  void close() {
    if (!state_) return;
    std::deque<T> dropped;  // destroyed outside the lock
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->items);
    }
    state_->writable.notify_all();
    state_.reset();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::optional<std::size_t> capacity) {
  // A zero capacity would block every send forever; hold one item instead.
  if (capacity && *capacity == 0) capacity = 1;
  auto state = std::make_shared<channel_detail::State<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(std::size_t capacity) {
  return make_channel<T>(capacity);
}

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
  return make_channel<T>(std::nullopt);
}

// Channel<T>::bounded(n) / Channel<T>::unbounded() name the pair's types in one place.
template <class T>
struct Channel {
  using Sender = core::Sender<T>;
  using Receiver = core::Receiver<T>;
  static std::pair<Sender, Receiver> bounded(std::size_t capacity) { return bounded_channel<T>(capacity); }
  static std::pair<Sender, Receiver> unbounded() { return unbounded_channel<T>(); }
};

}  // namespace drav::core
