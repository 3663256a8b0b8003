#pragma once
// The hand-off form's rules: how long the cloud run lasts, what that may cost, and what the
// folder's state warns about.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/handoff_git.h"

namespace drav::app {

enum class UntilError : std::uint8_t { NotATime, Passed, TooLong, TooShort };
std::string_view until_error_text(UntilError e);

// The wait in seconds until the local clock time in `text` (today, or tomorrow when it has
// passed), from `now_minutes` since local midnight.
std::expected<std::uint64_t, UntilError> parse_until_time(std::string_view text, std::uint32_t now_minutes);

// "30 minutes", "1 hour", "1h 30m", "2 hours".
std::string format_duration(std::uint64_t seconds);

// Minutes since local midnight now.
std::uint32_t local_minutes_now();

// The most a run of `seconds` costs at `rate` credits an hour, rounded up.
std::uint64_t handoff_max_credits(std::uint64_t seconds, std::uint64_t rate);

// The folder's changes and commits that will not travel (only for a GitHub repository).
std::vector<std::string> handoff_repo_warnings(const RepositoryContext& check);

// 0: 30 minutes, 1: 2 hours, 2: until the typed time.
struct HandoffDuration {
  std::optional<std::uint64_t> seconds;
  std::optional<UntilError> error;
};
HandoffDuration handoff_duration_of(int choice, std::string_view until_text, std::uint32_t now_minutes);

// DRAV_TEST_HANDOFF_CONFIRM as a whole number of seconds (an optional "+", digits, 64 bits).
std::optional<std::uint64_t> handoff_test_confirm_seconds();

}  // namespace drav::app
