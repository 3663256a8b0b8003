#pragma once
// The signed-in session (`auth_token` and `auth_email` in the data root), the bearer token
// of every relay call and the two session transitions.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "agent/relay_client/relay_http.h"
#include "drav/core/channel.h"
#include "drav/core/result.h"

namespace drav::settings {

inline constexpr std::chrono::milliseconds kSignOutTimeout{6000};

// DRAV_TOKEN from the table of secrets when not blank, else the saved token; trimmed.
std::optional<std::string> relay_token();

// The request with "authorization: Bearer <token>" added when a token exists.
relay::RelayRequest add_relay_auth(relay::RelayRequest request);

// Sends a prepared request on the shared relay client: the answer whatever its status, or
// the transport failure.
core::HttpResult send_relay_request(const relay::RelayRequest& request);

// The saved e-mail while a token exists.
std::optional<std::string> signed_in_email();

// Saves the trimmed token (mode 0600) and e-mail, switches the account key and resets the
// per-account caches. Fails only when the token cannot be written.
Status save_session(std::string_view token, std::string_view email);

// Tells the relay (at most `limit`), then forgets the session locally. Never fails.
void sign_out(std::chrono::milliseconds limit = kSignOutTimeout);
// The local half of sign_out: sync told, session files removed, account key and caches reset.
void forget_saved_session();

// Empties every per-account cache, in a fixed order, through their owners' hooks.
void reset_account_caches();

// Body of the worker a new agent session starts: probes the relay and sends the answer;
// a receiver that is gone drops it.
void local_relay_probe_worker(core::Sender<bool> tx);
// Starts that worker on a detached, named thread.
Status start_local_relay_probe(core::Sender<bool> tx);

}  // namespace drav::settings
