#include "agent/relay_client/account/account_cache.h"

#include "agent/mcp/key_store.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>

#include "agent/mcp/provider_keys.h"
#include "drav/core/clock.h"
#include "drav/core/log.h"
#include "drav/core/shared_cell.h"
#include "drav/core/thread.h"
#include "settings/hooks.h"

namespace drav::agent {

namespace {

using Steady = core::Clock::SteadyTime;

struct Balances {
  std::optional<std::int64_t> credits;
  std::optional<std::int64_t> personal;
};

std::atomic<bool> g_key_check_running{false};

core::SharedCell<Balances>& balances() {
  // Never destroyed: a detached account fetch may still fill it while the process exits.
  static auto* cell_ = new core::SharedCell<Balances>();
  return *cell_;
}
// When the last background fetch was started.
core::SharedCell<std::optional<Steady>>& throttle() {
  // Never destroyed: a detached account fetch may still fill it while the process exits.
  static auto* cell_ = new core::SharedCell<std::optional<Steady>>();
  return *cell_;
}

std::atomic<core::Clock*> g_clock{nullptr};
core::Clock& clock() {
  core::Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : core::system_clock();
}

std::mutex g_fetch_lock;
std::function<void()>& fetch_body() {
  static std::function<void()> body;
  return body;
}

core::SharedCell<std::optional<std::int64_t>>& voice_allowance() {
  // Never destroyed: a detached account fetch may still fill it while the process exits.
  static auto* cell_ = new core::SharedCell<std::optional<std::int64_t>>();
  return *cell_;
}


// Sign-in and sign-out start from nothing: the balances, then the refresh time.
const bool kResetHooks = [] {
  settings::set_account_reset_hook(settings::AccountResetStep::AccountFigures, [] {
    store_account_credits(std::nullopt, std::nullopt);
    store_voice_allowance(std::nullopt);
  });
  settings::set_account_reset_hook(settings::AccountResetStep::RefreshTimes, [] {
    auto g = throttle().lock();
    g.clear_poison();
    *g = std::nullopt;
  });
  return true;
}();

}  // namespace

std::optional<std::int64_t> cached_voice_allowance() {
  auto g = voice_allowance().lock();
  if (g.was_poisoned()) return std::nullopt;
  return *g;
}

void store_voice_allowance(std::optional<std::int64_t> seconds) {
  auto g = voice_allowance().lock();
  if (g.was_poisoned()) return;
  *g = seconds;
}


// The key store's own hint, so a store or forget anywhere shows at once.
std::uint8_t provider_keys_saved() { return mcp::has_provider_keys(); }
void set_provider_keys_saved(std::uint8_t v) { mcp::set_has_provider_keys(v); }

void check_saved_provider_keys() {
  if (g_key_check_running.exchange(true, std::memory_order_acq_rel)) return;
  const Status started = core::spawn_named("drav-key-check", [] {
    (void)mcp::saved_provider_keys();  // sets the hint
    g_key_check_running.store(false, std::memory_order_release);
  });
  // A refused start is logged and forgotten: the flag stays undetermined, so a later frame asks again.
  if (!started) {
    log::warn("drav::account", "drav-key-check: " + started.error().message);
    g_key_check_running.store(false, std::memory_order_release);
  }
}

std::optional<std::int64_t> cached_credits_remaining() {
  auto g = balances().lock();
  if (g.was_poisoned()) return std::nullopt;
  return g->credits;
}

std::optional<std::int64_t> cached_personal_remaining() {
  auto g = balances().lock();
  if (g.was_poisoned()) return std::nullopt;
  return g->personal;
}

void store_account_credits(std::optional<std::int64_t> credits, std::optional<std::int64_t> personal) {
  auto g = balances().lock();
  g.clear_poison();
  g->credits = credits;
  g->personal = personal;
}

void refresh_account_in_background() {
  {
    auto g = throttle().lock();
    if (g.was_poisoned()) return;
    const Steady now = clock().steady_now();
    if (*g && now - **g < std::chrono::seconds(60)) return;
    // Stored before the thread starts, so the frames of the next minute start none.
    *g = now;
  }
  std::function<void()> body;
  {
    std::lock_guard lock(g_fetch_lock);
    body = fetch_body();
  }
  if (!body) return;
  // A thread that cannot start is logged; the next try waits out the minute.
  core::spawn_named_or_log("account-refresh", std::move(body));
}

void set_account_fetch(std::function<void()> body) {
  std::lock_guard lock(g_fetch_lock);
  fetch_body() = std::move(body);
}

void set_account_clock(core::Clock* clock) { g_clock.store(clock, std::memory_order_release); }

void reset_account_cache() {
  store_account_credits(std::nullopt, std::nullopt);
  auto g = throttle().lock();
  g.clear_poison();
  *g = std::nullopt;
}

}  // namespace drav::agent
