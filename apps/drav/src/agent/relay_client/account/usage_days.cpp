#include "agent/relay_client/account/usage_days.h"

#include <time.h>

#include <atomic>
#include <mutex>

#include "agent/relay_client/account/json_fields.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/clock.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "settings/hooks.h"

namespace drav::relay {
namespace {

// The two halves each have their own lock, so a frame's copy never waits on the throttle.
struct UsageStore {
  std::mutex days_lock;
  std::optional<std::vector<UsageDay>> days;
  std::mutex start_lock;
  std::optional<core::Clock::SteadyTime> last_start;
  // A copy of last_start for the frames inside the minute, which then take no lock; written
  // only under start_lock. kNoStart: none.
  std::atomic<std::int64_t> last_start_ns{kNoStart};
  static constexpr std::int64_t kNoStart = INT64_MIN;
};

std::int64_t ns_of(core::Clock::SteadyTime t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

bool within_interval(std::int64_t last_ns, core::Clock::SteadyTime now) {
  if (last_ns == UsageStore::kNoStart) return false;
  const auto elapsed = std::chrono::nanoseconds(ns_of(now) - last_ns);
  return std::chrono::duration_cast<std::chrono::seconds>(elapsed) < kUsageRefreshInterval;
}

UsageStore& store() {
  static UsageStore s;
  return s;
}

std::atomic<const core::Clock*> g_clock{nullptr};

// The throttle counts whole seconds: the coarse monotonic clock (the steady clock's own, read
// at tick resolution) costs a fraction of a precise read, on every frame that draws usage.
core::Clock::SteadyTime usage_now() {
  if (const core::Clock* c = g_clock.load(std::memory_order_acquire)) return c->steady_now();
  struct timespec ts {};
  if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return std::chrono::steady_clock::now();
  return core::Clock::SteadyTime(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
  return std::int64_t(std::uint64_t(a) + std::uint64_t(b));
}

const bool g_reset_installed = [] {
  settings::set_account_reset_hook(settings::AccountResetStep::UsageRows, reset_usage_store);
  return true;
}();

}  // namespace

std::vector<UsageDay> read_usage_days(const json::Value& days) {
  std::vector<UsageDay> out;
  if (!days.is_array()) return out;
  out.reserve(days.size());
  for (const auto& d : days) {
    UsageDay& day = out.emplace_back();
    if (!d.is_object()) continue;
    if (const auto date = d.find("date"); date != d.end() && date->is_string()) day.date = date->get<std::string>();
    day.credits = json_i64(d, "credits", 0);
    day.turns = json_i64(d, "turns", 0);
    day.turns_byok = json_i64(d, "turns_byok", 0);
    day.turns_metered = json_i64(d, "turns_metered", 0);
    day.tokens_in = json_i64(d, "tokens_in", 0);
    day.tokens_out = json_i64(d, "tokens_out", 0);
  }
  return out;
}

std::optional<std::vector<UsageDay>> parse_usage_answer(std::string_view body) {
  auto v = json::parse_value(body);
  if (!v || !v->is_object()) return std::nullopt;
  const auto days = v->find("days");
  if (days == v->end() || !days->is_array()) return std::nullopt;
  return read_usage_days(*days);
}

void request_usage_refresh(UsageWake wake) {
  UsageStore& s = store();
  const auto now = usage_now();
  if (within_interval(s.last_start_ns.load(std::memory_order_acquire), now)) return;
  {
    std::lock_guard lock(s.start_lock);
    if (s.last_start && within_interval(ns_of(*s.last_start), now)) return;
    s.last_start = now;
    s.last_start_ns.store(ns_of(now), std::memory_order_release);
  }
  // A thread that cannot start skips this fetch until the next allowed time.
  (void)core::spawn_named("usage-days-fetch", [wake = std::move(wake)] { fetch_usage_days_job(wake); });
}

void fetch_usage_days_job(const UsageWake& wake) {
  // No lock is held across the request; whichever fetch ends last with success wins.
  auto body = relay_request_text(kUsagePath);
  if (!body) return;
  auto days = parse_usage_answer(*body);
  if (!days) return;
  {
    std::lock_guard lock(store().days_lock);
    store().days = std::move(*days);
  }
  if (wake) wake();
}

void forget_usage_fetch_time() {
  std::lock_guard lock(store().start_lock);
  store().last_start.reset();
  store().last_start_ns.store(UsageStore::kNoStart, std::memory_order_release);
}

std::optional<std::vector<UsageDay>> usage_days_snapshot() {
  std::lock_guard lock(store().days_lock);
  return store().days;
}

UsageTotals usage_totals_of(const std::vector<UsageDay>& days) {
  UsageTotals t;
  for (const UsageDay& d : days) {
    t.turns = wrapping_add(t.turns, d.turns);
    t.credits = wrapping_add(t.credits, d.credits);
    t.turns_byok = wrapping_add(t.turns_byok, d.turns_byok);
  }
  return t;
}

std::optional<UsageTotals> usage_totals() {
  std::lock_guard lock(store().days_lock);
  if (!store().days) return std::nullopt;
  return usage_totals_of(*store().days);
}

void reset_usage_store() {
  {
    std::lock_guard lock(store().days_lock);
    store().days.reset();
  }
  forget_usage_fetch_time();
}

namespace testing {
void set_usage_clock(const core::Clock* clock) { g_clock.store(clock, std::memory_order_release); }
void store_usage_days(std::optional<std::vector<UsageDay>> days) {
  std::lock_guard lock(store().days_lock);
  store().days = std::move(days);
}
}  // namespace testing

}  // namespace drav::relay
