#pragma once
// The sign-in workers: the browser sign-in with a device code, e-mail and password, and the
// list of sign-in providers. Each runs on a detached thread and answers on a channel.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/channel.h"
#include "drav/platform/credential_store.h"

namespace drav::app {

enum class PasswordAuthKind : std::uint8_t { SignedIn, ContinueInBrowser, Failed };
struct PasswordAuthResult {
  PasswordAuthKind kind = PasswordAuthKind::Failed;
  std::string message;
  friend bool operator==(const PasswordAuthResult&, const PasswordAuthResult&) = default;
};

struct DeviceCode {
  std::string user_code;
  std::string device_token;
  std::string activate_url;
  std::uint64_t expires_in = 600;
  friend bool operator==(const DeviceCode&, const DeviceCode&) = default;
};

// At most one CodeIssued, then at most one SignedIn or Failed.
enum class BrowserSignInKind : std::uint8_t { CodeIssued, SignedIn, Failed };
struct BrowserSignInEvent {
  BrowserSignInKind kind = BrowserSignInKind::Failed;
  DeviceCode code;   // CodeIssued
  std::string text;  // SignedIn: the e-mail (may be empty); Failed: the message
};

// What the answers say; a body that does not parse has no fields, a field of the wrong type
// is missing.
struct DeviceStartAnswer {
  std::optional<std::string> user_code, device_token, activate_url, message;
  std::optional<std::uint64_t> expires_in;  // an integer as written, within 64 bits
};
struct DevicePollAnswer {
  std::optional<std::string> status, token, email, message;
};
struct AuthAnswer {
  std::optional<std::string> token, error, message;
};
DeviceStartAnswer read_device_start_answer(std::string_view body);
DevicePollAnswer read_device_poll_answer(std::string_view body);
AuthAnswer read_auth_answer(std::string_view body);
// The string elements of `providers`, in order; empty for anything else.
std::vector<std::string> read_providers_answer(std::string_view body);

// 30..600 seconds.
std::uint64_t clamp_code_expiry(std::uint64_t seconds);

// Only https, or http to this machine, may go to the system opener: a relay's address of
// any other kind (file:, javascript:, a custom scheme) is shown nowhere and opened never.
bool activate_url_may_open(std::string_view url);

using SignInCancel = std::shared_ptr<std::atomic<bool>>;

// The pause between polls, the deadline and the probe's waits all use the timing's clock
// and sleep.
struct SignInTiming {
  relay::ProbeTiming probe;
  std::chrono::milliseconds poll_pause{2000};
};

void device_sign_in_job(core::Sender<BrowserSignInEvent> tx, SignInCancel cancel, const SignInTiming& timing = {});

// "/v1/auth/signin" or "/v1/auth/signup" with {email, marketing_opt_in, password}; on
// success the session is saved with the e-mail as typed. Blocking.
PasswordAuthResult password_auth_request(std::string_view path, std::string_view email,
                                         const platform::SecretString& password, bool marketing_opt_in,
                                         const SignInTiming& timing = {});
// A form that went away drops the result.
void password_auth_job(core::Sender<PasswordAuthResult> tx, std::string email, platform::SecretString password,
                       bool create_mode, bool marketing_opt_in);

void fetch_auth_providers_job(core::Sender<std::vector<std::string>> tx);

}  // namespace drav::app
