#pragma once
// One relay call of an account page on a short worker thread, handing back exactly one message.
// The page holds the slot; the action is in flight exactly while the slot is set.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "drav/core/channel.h"
#include "drav/core/thread.h"

namespace drav::relay {

inline constexpr std::string_view kAccountJobStartFailed = "Drav couldn't start that request \u2014 try again.";

template <class T>
struct AccountJob {
  std::optional<core::Receiver<T>> receiver;
  bool in_flight() const { return receiver.has_value(); }
  // Drops the receiving end: a message still on its way is lost.
  void reset() { receiver.reset(); }
};

// Runs `body` (returning the message) on a named detached thread and sends what it returns.
// A body that throws sends `failure` instead, so the control it disabled comes back. False when
// the thread could not start; the slot is then empty.
template <class T, class Body>
bool start_account_job(AccountJob<T>& slot, std::string_view thread_name, Body body, T failure) {
  auto [tx, rx] = core::unbounded_channel<T>();
  slot.receiver = std::move(rx);
  const auto started = core::spawn_named(
      thread_name, [tx = std::move(tx), body = std::move(body), failure = std::move(failure)]() mutable {
        std::optional<T> message;
        try {
          message.emplace(body());
        } catch (...) {
          message.emplace(std::move(failure));
        }
        // Nobody listening (the slot was emptied) is fine: the job just ends.
        (void)tx.send(std::move(*message));
      });
  if (!started) slot.reset();
  return bool(started);
}

enum class AccountJobState { Idle, Pending, Message, Closed };

template <class T>
struct AccountJobPoll {
  AccountJobState state = AccountJobState::Idle;
  std::optional<T> message;
};

// Never waits. A message or a closed channel empties the slot; a closed one gives no message
// and the caller shows its fallback text.
template <class T>
AccountJobPoll<T> poll_account_job(AccountJob<T>& slot) {
  if (!slot.receiver) return {};
  auto got = slot.receiver->try_recv();
  if (got) {
    slot.reset();
    return {AccountJobState::Message, std::move(*got)};
  }
  if (got.error() == core::TryRecvError::Empty) return {AccountJobState::Pending, std::nullopt};
  slot.reset();
  return {AccountJobState::Closed, std::nullopt};
}

}  // namespace drav::relay
