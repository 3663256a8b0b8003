// Least form: the figures are kept, the background fetch and key check come with their owner.
#include "agent/account_cache.h"

#include <atomic>
#include <mutex>

namespace drav::agent {

namespace {
// Reads as 255 until the first set_provider_keys_saved call.
std::atomic<std::uint8_t> g_keys_saved{255};
// Each getter takes this lock on its own, so a store landing between two reads can pair an old
// credits figure with a new personal one.
std::mutex g_mu;
std::optional<std::int64_t> g_credits, g_personal;
}  // namespace

std::uint8_t provider_keys_saved() { return g_keys_saved.load(std::memory_order_acquire); }
void set_provider_keys_saved(std::uint8_t v) { g_keys_saved.store(v, std::memory_order_release); }
void check_saved_provider_keys() {}

std::optional<std::int64_t> cached_credits_remaining() {
  std::lock_guard lock(g_mu);
  return g_credits;
}
std::optional<std::int64_t> cached_personal_remaining() {
  std::lock_guard lock(g_mu);
  return g_personal;
}
// Replaces both figures under one lock; passing nullopt for one of them clears it rather than
// keeping the old value.
void store_account_credits(std::optional<std::int64_t> credits, std::optional<std::int64_t> personal) {
  std::lock_guard lock(g_mu);
  g_credits = credits;
  g_personal = personal;
}
void refresh_account_in_background() {}
// Clears the two figures only; g_keys_saved keeps its value.
void reset_account_cache() { store_account_credits(std::nullopt, std::nullopt); }

}  // namespace drav::agent
