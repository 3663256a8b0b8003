#pragma once
// The cells a relay turn shares with the agent session: one-byte flags, the steering queue
// and the published message list.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/relay_client/wire_msg.h"

namespace drav::agent {

// Written by the session's thread, read by the turn worker without a lock.
using SharedFlag = std::shared_ptr<std::atomic<std::uint8_t>>;
inline SharedFlag make_flag(std::uint8_t v = 0) { return std::make_shared<std::atomic<std::uint8_t>>(v); }
inline bool flag_set(const SharedFlag& f) { return f && f->load(std::memory_order_relaxed) != 0; }

class SteerQueue {
 public:
  // The session's side: a new text joins the pending one with two line breaks.
  void push(std::string text);
  // Moves the pending text to the sent list, unless the cancel flag is set.
  std::optional<std::string> take_pending(const SharedFlag& cancel);
  void pop_acknowledged();
  // The n most recently sent texts, then any pending one, become the pending text.
  void return_unacknowledged(std::uint64_t n, const SharedFlag& cancel);

  std::optional<std::string> pending() const;
  std::deque<std::string> sent() const;

 private:
  mutable std::mutex mu_;
  std::optional<std::string> pending_;
  std::deque<std::string> sent_;
};

class MessagesCell {
 public:
  void store(std::string conversation_id, std::vector<relay::stored::WireMsg> messages);
  std::pair<std::string, std::vector<relay::stored::WireMsg>> load() const;

 private:
  mutable std::mutex mu_;
  std::string conversation_id_;
  std::vector<relay::stored::WireMsg> messages_;
};

}  // namespace drav::agent
