#pragma once
// The sign-in dialog: a browser sign-in with a short code, or e-mail and password, drawn into
// whatever area its caller gives it from the form the caller keeps.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/account/auth_requests.h"
#include "drav/core/channel.h"
#include "drav/ui/painter.h"

namespace drav::app {

struct BrowserSignInJob {
  core::Receiver<BrowserSignInEvent> events;
  std::optional<DeviceCode> code;
  std::chrono::steady_clock::time_point deadline;
  SignInCancel cancel;
  std::string shown_code;  // the code as drawn, made once it arrives
};

struct AuthForm {
  std::optional<core::Receiver<PasswordAuthResult>> password_job;
  std::optional<BrowserSignInJob> browser_job;  // present: the browser view
  std::optional<core::Receiver<std::vector<std::string>>> providers_rx;
  std::string email;
  platform::SecretString password;
  std::vector<std::string> providers;
  std::optional<std::string> error;
  std::optional<std::string> notice;
  bool create_mode = false;
  bool marketing_opt_in = false;
  bool busy = false;
  bool focus_email = false;
  bool providers_requested = false;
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

// The site's pages ("/signup", "/forgot") hang off this address; its host names it in texts.
// The site's address (a build setting), defined beside the what's-new sheet that links to it.
std::string_view website_url();
std::string website_host();

// "ABCD-1234" for an 8-byte code whose fifth byte starts a character; else as it is.
std::string shown_sign_in_code(std::string_view code);
// "9:05".
std::string countdown_text(std::uint64_t seconds);
// "Google" for google, "Apple", "GitHub"; any other id as it is.
std::string provider_label(std::string_view id);

// Starts the browser sign-in (a running one is cancelled first).
void spawn_sign_in_job(AuthForm& form);
// Cancels the browser job and forgets it; nothing it sends later is seen.
void take_sign_in_result(AuthForm& form);
// Before the card opens again: no job, error or notice, an empty password, the caret in
// the e-mail box. The e-mail, mode, opt-in and providers stay.
void reset_sign_in_form(AuthForm& form);
// After the account page reloads: as reset, and the e-mail, mode and opt-in are cleared too.
void clear_sign_in_form(AuthForm& form);

// Checks the two fields and starts the e-mail job; an empty field sets the error instead.
void submit_sign_in_form(AuthForm& form);
// The jobs' answers, without drawing: what a frame of the dialog would return.
std::optional<SignInOutcome> poll_sign_in_form(AuthForm& form);

// One frame of the dialog in the current window. `dismissable` adds Cancel and Escape.
// The code is painted into `code_painter` when given.
SignInOutcome sign_in_dialog(AuthForm& form, bool dismissable, ui::Painter* code_painter = nullptr);

// Where the last frame put the dialog's buttons (empty when not drawn), for the tests that
// click them.
struct SignInDialogButtons {
  ui::Rect primary, cancel, browser, mode_link, forgot, use_password, reopen, first_provider, email;
};
const SignInDialogButtons& sign_in_dialog_buttons();

}  // namespace drav::app
