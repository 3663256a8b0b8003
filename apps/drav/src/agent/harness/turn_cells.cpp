/*
 * Holds the text typed during a turn as at most one waiting follow-up plus a queue of steering
 * texts, and keeps the final model history and a float ratio for other threads. Dispatch moves a
 * text from the follow-up to the back of the queue; dropping takes from the front, and reclaiming
 * takes from the back into the follow-up. Each steering method holds the one lock for its whole
 * change, so another thread sees a move as a single step.
 */
#include "agent/harness/turn_cells.h"

#include <bit>

namespace drav::agent {

// A lock another thread left poisoned is taken over as it stands: each operation leaves the
// state whole before it can fail, so the value is still usable.
bool SteeringCell::has_follow_up() { return cell_.lock()->follow_up.has_value(); }

std::optional<std::string> SteeringCell::take_follow_up() {
  auto g = cell_.lock();
  // The exchange disengages the optional; a plain move would leave it engaged with a moved-from
  // string.
  return std::exchange(g->follow_up, std::nullopt);
}

std::optional<std::string> SteeringCell::peek_follow_up() { return cell_.lock()->follow_up; }

void SteeringCell::add_follow_up(std::string text) {
  auto g = cell_.lock();
  if (g->follow_up) {
    *g->follow_up += "\n\n";
    *g->follow_up += text;
  } else {
    g->follow_up = std::move(text);
  }
}

std::optional<std::string> SteeringCell::dispatch_follow_up(const SharedFlag& flag) {
  // A set flag leaves the follow-up waiting, so take_follow_up or take_all can still collect it.
  if (flag_set(flag)) return std::nullopt;
  auto g = cell_.lock();
  if (!g->follow_up) return std::nullopt;
  std::string text = std::move(*g->follow_up);
  g->follow_up.reset();
  // A copy is queued because the caller gets the text too.
  g->steering.push_back(text);
  return text;
}

void SteeringCell::reclaim_unacknowledged(std::uint64_t n, const SharedFlag& flag) {
  if (n == 0 || flag_set(flag)) return;
  auto g = cell_.lock();
  std::deque<std::string> back;
  // Counts from the newest text and stops at an empty queue, so a too large n is harmless. With
  // steering a, b, c, follow-up d and n = 2, the queue keeps a and the follow-up becomes b, c, d.
  while (n > 0 && !g->steering.empty()) {
    back.push_front(std::move(g->steering.back()));
    g->steering.pop_back();
    --n;
  }
  if (g->follow_up) back.push_back(std::move(*g->follow_up));
  if (back.empty()) return;
  std::string joined;
  for (auto& t : back) {
    if (!joined.empty()) joined += "\n\n";
    joined += t;
  }
  g->follow_up = std::move(joined);
}

void SteeringCell::drop_oldest_steering() {
  auto g = cell_.lock();
  if (!g->steering.empty()) g->steering.pop_front();
}

std::optional<std::string> SteeringCell::take_all() {
  auto g = cell_.lock();
  std::optional<std::string> out;
  auto add = [&](std::string t) {
    if (out) *out += "\n\n" + t;
    else out = std::move(t);
  };
  for (auto& t : g->steering) add(std::move(t));
  g->steering.clear();
  if (g->follow_up) add(std::move(*g->follow_up));
  g->follow_up.reset();
  return out;
}

std::deque<std::string> SteeringCell::steering() { return cell_.lock()->steering; }

void FinalHistoryCell::store(std::string turn_key, std::vector<relay::stored::WireMsg> messages) {
  cell_.set(std::pair{std::move(turn_key), std::move(messages)});
}

std::pair<std::string, std::vector<relay::stored::WireMsg>> FinalHistoryCell::load() {
  auto g = cell_.lock();
  if (!*g) return {};
  return **g;
}

std::optional<std::pair<std::string, std::vector<relay::stored::WireMsg>>> FinalHistoryCell::take() {
  auto g = cell_.lock();
  return std::exchange(*g, std::nullopt);
}

std::optional<std::vector<relay::stored::WireMsg>> take_final_history(FinalHistoryCell& cell,
                                                                      const std::string& turn_key) {
  auto pair = cell.take();
  // The cell is already empty here, so after a mismatch no second try with another key can find
  // the history.
  if (!pair || pair->first != turn_key) return std::nullopt;
  return std::move(pair->second);
}

float load_ratio(const RatioCell& cell) {
  // A null cell reads as 0. Relaxed order is enough because the value stands alone and publishes
  // no other data.
  return cell ? std::bit_cast<float>(cell->load(std::memory_order_relaxed)) : 0.0f;
}
void store_ratio(const RatioCell& cell, float v) {
  if (cell) cell->store(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed);
}

}  // namespace drav::agent
