#pragma once
// The signed-in session (`auth_token` and `auth_email` in the data root), the bearer token
// of every relay call and the two session transitions.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/result.h"

namespace drav::settings {

// DRAV_TOKEN from the table of secrets when not blank, else the saved token; trimmed.
std::optional<std::string> relay_token();

// The saved e-mail while a token exists.
std::optional<std::string> signed_in_email();

// Counts sign-ins and sign-outs of this process, so a value drawn every frame is read again
// only after the session changed.
std::uint64_t session_changes();

// Saves the trimmed token (mode 0600) and e-mail, switches the account key and resets the
// per-account caches. Fails only when the token cannot be written.
Status save_session(std::string_view token, std::string_view email);

// The local half of relay::sign_out: sync told, session files removed, account key and caches
// reset.
void forget_saved_session();

// Empties every per-account cache, in a fixed order, through their owners' hooks.
void reset_account_caches();

}  // namespace drav::settings
