#pragma once
// The relay's account record (GET /v1/me) as every screen reads it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drav::app {

// Every field has a default, so a partial answer still loads: a wrong type or range reads as
// the default ("remaining" -1, never 0).
struct AccountInfo {
  std::string role, email, plan = "free", plan_status, first_name, last_name, display_name, timezone;
  std::int64_t limit = 0, used = 0, remaining = -1, renews_at = 0, credits_remaining = 0, credits_allotment = 0,
               credits_reset_at = 0, personal_remaining = 0, personal_expires = 0, purchased_this_month = 0,
               spend_limit = 0, auto_reload_pack = 0, created = 0;
  bool auth = false, auto_reload = false, email_results = false;
  // From the answer's "limits" object.
  std::optional<std::int64_t> voice_seconds_per_day;
  std::optional<std::uint64_t> compute_credits_per_hour;
};
struct AccountFailure {
  std::uint16_t status = 0;  // 0: no answer, or an answer that did not read
  std::string text;
};

// "Business", "Admin", "Pro", "Max" for those exact codes; anything else is "Free".
std::string_view account_plan_label(std::string_view plan);

}  // namespace drav::app
