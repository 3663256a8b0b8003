#pragma once
// The last thirty days of the account's usage: one record per day read from the relay, kept in
// a process-wide store that a throttled fetch refreshes while usage figures are on screen.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/value_fwd.h"

namespace drav::core {
class Clock;
}

namespace drav::relay {

struct UsageDay {
  std::string date;
  std::int64_t credits = 0, turns = 0, turns_byok = 0, turns_metered = 0, tokens_in = 0, tokens_out = 0;
  bool operator==(const UsageDay&) const = default;
};

// Sums over the stored days, with wrapping addition.
struct UsageTotals {
  std::int64_t turns = 0, credits = 0, turns_byok = 0;
};

// One day per element of the "days" array; an element that is not an object gives a blank day.
std::vector<UsageDay> read_usage_days(const json::Value& days);
// The days of an answer body, or none when it is not JSON or its "days" is not an array.
std::optional<std::vector<UsageDay>> parse_usage_answer(std::string_view body);

inline constexpr std::chrono::seconds kUsageRefreshInterval{60};
inline constexpr std::string_view kUsagePath = "/v1/usage?days=30";

// The GUI's wake-up, handed to the worker: called after new days are stored.
using UsageWake = std::function<void()>;
// At most one fetch start per 60 whole seconds of the usage clock.
void request_usage_refresh(UsageWake wake);
// GET the days and store them; every failure leaves the store as it was. Blocking.
void fetch_usage_days_job(const UsageWake& wake);
// The next request_usage_refresh starts a fetch at once.
void forget_usage_fetch_time();
std::optional<std::vector<UsageDay>> usage_days_snapshot();
std::optional<UsageTotals> usage_totals();
UsageTotals usage_totals_of(const std::vector<UsageDay>& days);
// Both halves back to none (sign-in and sign-out).
void reset_usage_store();

namespace testing {
// The clock the throttle reads (null: the system clock).
void set_usage_clock(const core::Clock* clock);
void store_usage_days(std::optional<std::vector<UsageDay>> days);
}  // namespace testing

}  // namespace drav::relay
