#pragma once
// The cells a relay turn shares with its agent session: one-byte flags, the steering cell and
// the final model history. Each is locked on its own; no code holds two at once.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/relay_client/wire/wire_msg.h"
#include "drav/core/shared_cell.h"

namespace drav::agent {

// Written by the session's thread, read by the turn worker without a lock.
using SharedFlag = std::shared_ptr<std::atomic<std::uint8_t>>;
inline SharedFlag make_flag(std::uint8_t v = 0) { return std::make_shared<std::atomic<std::uint8_t>>(v); }
inline bool flag_set(const SharedFlag& f) { return f && f->load(std::memory_order_relaxed) != 0; }

// Text typed during a turn: the follow-up that waits for the worker's next step, and the
// steering texts already sent that the relay has not yet taken (oldest first).
class SteeringCell {
 public:
  bool has_follow_up();
  std::optional<std::string> take_follow_up();
  std::optional<std::string> peek_follow_up();
  // Joins a waiting text after a blank line.
  void add_follow_up(std::string text);
  // The worker's step: moves the waiting text to the steering list, unless the flag is set.
  std::optional<std::string> dispatch_follow_up(const SharedFlag& flag);
  // The worker's end: the last n steering texts, then the waiting text, wait again.
  void reclaim_unacknowledged(std::uint64_t n, const SharedFlag& flag);
  void drop_oldest_steering();
  // Everything, steering texts first, joined with blank lines.
  std::optional<std::string> take_all();
  std::deque<std::string> steering();

 private:
  struct State {
    std::optional<std::string> follow_up;
    std::deque<std::string> steering;
  };
  core::SharedCell<State> cell_;
};

// The turn's model history once it is final, tagged with the key of the turn that made it.
class FinalHistoryCell {
 public:
  void store(std::string turn_key, std::vector<relay::stored::WireMsg> messages);
  // A copy, leaving the cell as it is.
  std::pair<std::string, std::vector<relay::stored::WireMsg>> load();
  std::optional<std::pair<std::string, std::vector<relay::stored::WireMsg>>> take();

 private:
  core::SharedCell<std::optional<std::pair<std::string, std::vector<relay::stored::WireMsg>>>> cell_;
};

// The history of the turn with this key; a history of another turn is dropped.
std::optional<std::vector<relay::stored::WireMsg>> take_final_history(FinalHistoryCell& cell,
                                                                      const std::string& turn_key);

// The token ratio: a float kept as its bits.
using RatioCell = std::shared_ptr<std::atomic<std::uint32_t>>;
float load_ratio(const RatioCell& cell);
void store_ratio(const RatioCell& cell, float v);

}  // namespace drav::agent
