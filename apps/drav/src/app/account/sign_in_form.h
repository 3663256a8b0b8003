#pragma once
// The sign-in form inside the window's sign-in card: e-mail and password, signing in or
// creating an account on the relay from a worker thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/channel.h"

namespace drav::app {

enum class PasswordAuthKind : std::uint8_t { SignedIn, ContinueInBrowser, Failed };
struct PasswordAuthResult {
  PasswordAuthKind kind = PasswordAuthKind::Failed;
  std::string message;
  friend bool operator==(const PasswordAuthResult&, const PasswordAuthResult&) = default;
};

struct AuthForm {
  std::optional<core::Receiver<PasswordAuthResult>> password_job;
  std::string email;
  std::string password;
  std::optional<std::string> error;
  std::optional<std::string> notice;
  bool create_mode = false;
  bool marketing_opt_in = false;
  bool busy = false;
  bool focus_email = true;
};

// What the card keeps between frames besides its open flag.
struct SignInCardState {
  std::optional<AuthForm> form;  // none until the card draws it
  float last_height = 0;         // the card's height in the previous frame, 0 before the first
};

enum class SignInOutcomeKind : std::uint8_t { Idle, Dismissed, SignedIn };
struct SignInOutcome {
  SignInOutcomeKind kind = SignInOutcomeKind::Idle;
  std::string email;  // SignedIn
};

// "/v1/auth/signin" or "/v1/auth/signup" with {email, marketing_opt_in, password}; on
// success the session is saved with the e-mail as typed. Blocking.
PasswordAuthResult password_auth_request(std::string_view path, std::string_view email, std::string_view password,
                                         bool marketing_opt_in);
// Body of the worker the form starts; a form that went away drops the result.
void password_auth_job(core::Sender<PasswordAuthResult> tx, std::string email, std::string password, bool create_mode,
                       bool marketing_opt_in);

// Takes a finished sign-in out of the form; the password form leaves nothing behind.
void take_sign_in_result(AuthForm& form);

// The result of a running job, once it has arrived (or its worker vanished).
std::optional<SignInOutcome> poll_sign_in_form(AuthForm& form);
// Checks the two fields and starts the job; an empty field sets the error instead.
void submit_sign_in_form(AuthForm& form);

// Draws the form into the current window; `dismissable` adds Cancel (Escape is the card's).
SignInOutcome sign_in_dialog(AuthForm& form, bool dismissable);

}  // namespace drav::app
