#pragma once
// Process-wide caches of what the account fetch learnt, read by any screen every frame.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drav::app {

// One or two upper-case characters from the first two words of the names, else from the
// e-mail address.
std::string compose_initials(std::string_view display_name, std::string_view first_name,
                             std::string_view last_name, std::string_view email);

struct AccountFetchAnswer {
  std::optional<std::string> display_name;
  std::string first_name;
  std::string last_name;
  std::string email;
  std::optional<std::uint64_t> compute_credits_per_hour;
  std::int64_t credits_remaining = 0;  // missing or not a signed 64-bit integer: 0
  std::int64_t personal_remaining = 0;  // the same rule
  bool email_results = false;          // missing or not a boolean: off
};
// Stores a successful /v1/me answer; the newest replaces the older one.
void store_account_info(const AccountFetchAnswer& answer);
void reset_identity_caches();
// Makes sign-in and sign-out empty these caches (their step of the account reset).
void install_identity_reset_hook();

// The fields of a /v1/me body; none when it is not a JSON object.
std::optional<AccountFetchAnswer> parse_account_answer(std::string_view body);
// GET /v1/me and, on a 2xx answer that reads, stores it; false otherwise. Blocking.
bool fetch_account_info();
// On a detached thread; nobody waits for it.
void start_account_fetch();

// The cached initials, else those of the signed-in e-mail (not stored).
std::string account_initials();
std::optional<std::string> account_profile_display_name();
std::optional<std::uint64_t> compute_credits_per_hour_limit();

}  // namespace drav::app
