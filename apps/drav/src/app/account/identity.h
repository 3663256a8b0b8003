#pragma once
// Process-wide caches of what the account fetch learnt, read by any screen every frame.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/account/account_record.h"
#include "drav/core/result.h"

namespace drav::app {

// One or two upper-case characters from the first two words of the names, else from the
// e-mail address.
std::string compose_initials(std::string_view display_name, std::string_view first_name,
                             std::string_view last_name, std::string_view email);

// Fills the caches from a read record, in the order the readers expect: credits, personal
// credits, initials, display name, the result e-mails flag, the hourly limit, the voice
// allowance, then the plan label. The newest answer replaces the older one.
void store_account_info(const AccountInfo& info);
void reset_identity_caches();
// Makes sign-in and sign-out empty these caches (their step of the account reset).
void install_identity_reset_hook();

// A /v1/me body read field by field; the parser's message when it is not a JSON object.
Result<AccountInfo> read_account_info(std::string_view body);
// GET /v1/me; a 2xx answer that reads fills the caches and is returned, else the status (0 for
// none or an unreadable body) and text. Blocking: worker threads only.
std::expected<AccountInfo, AccountFailure> fetch_account_info();
// On a detached thread when a token exists; only the caches keep what it read.
void fetch_account_thread_main();
void start_account_fetch();

// The cached initials, else those of the signed-in e-mail (not stored).
std::string account_initials();
std::optional<std::string> account_profile_display_name();
std::optional<std::uint64_t> compute_credits_per_hour_limit();
// The plan label of the last answer; none before one and after a sign-in change.
std::optional<std::string> cached_plan_label();

}  // namespace drav::app
