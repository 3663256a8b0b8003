/*
 * Carries steering texts and the message list between threads, each cell under its own mutex. A
 * steering text moves from pending to sent when taken, then leaves sent on acknowledgement or goes
 * back to pending. Readers get copies, so nothing refers to guarded state after the lock is
 * released.
 */
#include "agent/turn_cells.h"

namespace drav::agent {

void SteerQueue::push(std::string text) {
  std::lock_guard g(mu_);
  if (pending_) *pending_ += "\n\n" + text;
  else pending_ = std::move(text);
}

std::optional<std::string> SteerQueue::take_pending(const SharedFlag& cancel) {
  // A cancelled turn takes nothing, so the text stays pending.
  if (flag_set(cancel)) return std::nullopt;
  std::lock_guard g(mu_);
  if (!pending_) return std::nullopt;
  std::string text = std::move(*pending_);
  pending_.reset();
  sent_.push_back(text);
  return text;
}

void SteerQueue::pop_acknowledged() {
  std::lock_guard g(mu_);
  if (!sent_.empty()) sent_.pop_front();
}

void SteerQueue::return_unacknowledged(std::uint64_t n, const SharedFlag& cancel) {
  if (n == 0 || flag_set(cancel)) return;
  std::lock_guard g(mu_);
  std::deque<std::string> back;
  // Back to front keeps the order: sent A, B, C with pending D and n = 2 leaves A sent and B, C, D
  // pending.
  while (n > 0 && !sent_.empty()) {
    back.push_front(std::move(sent_.back()));
    sent_.pop_back();
    --n;
  }
  if (pending_) back.push_back(std::move(*pending_));
  if (back.empty()) return;
  std::string joined;
  for (auto& t : back) {
    if (!joined.empty()) joined += "\n\n";
    joined += t;
  }
  pending_ = std::move(joined);
}

std::optional<std::string> SteerQueue::pending() const {
  std::lock_guard g(mu_);
  return pending_;
}

std::deque<std::string> SteerQueue::sent() const {
  std::lock_guard g(mu_);
  return sent_;
}

void MessagesCell::store(std::string conversation_id, std::vector<relay::stored::WireMsg> messages) {
  std::lock_guard g(mu_);
  conversation_id_ = std::move(conversation_id);
  messages_ = std::move(messages);
}

std::pair<std::string, std::vector<relay::stored::WireMsg>> MessagesCell::load() const {
  std::lock_guard g(mu_);
  return {conversation_id_, messages_};
}

}  // namespace drav::agent
