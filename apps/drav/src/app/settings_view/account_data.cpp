// The account data the settings window's five account pages share: the per-frame check of the
// signed-in account, the fetch of /v1/me on a worker and the acceptance of its answer.
#include <fmt/format.h>

#include "agent/connectors/registry_fetch.h"
#include "agent/relay_client/account/account_cache.h"
#include "agent/remote/remote.h"
#include "agent/mcp/provider_keys.h"
#include "agent/relay_client/channel/relay_http.h"
#include "app/account/identity.h"
#include "app/account/sign_in_form.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/team.h"
#include "agent/relay_client/account/usage_days.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/ui/repaint.h"
#include "settings/session.h"

#include <sys/stat.h>

#include <chrono>

#include "settings/data_dirs.h"

namespace drav::app {
namespace {

// The signed-in e-mail, read again when this process changed the session, or when the session
// files changed at a look: the account fetch's answers and a timed look on the account pages
// ask for one, so an idle frame reads no file.
struct EmailCache {
  std::string root, token_path, email_path;
  std::uint64_t changes = ~std::uint64_t(0);
  struct timespec token_time{}, email_time{};
  std::optional<std::string> email;
  bool look = false;
  std::chrono::steady_clock::time_point looked{};
};

// How often an account page looks whether another process signed in or out.
constexpr auto kSessionLookEvery = std::chrono::seconds(2);

struct timespec file_time(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {-1, 0};
  return st.st_mtim;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

EmailCache& email_cache() {
  thread_local EmailCache c;
  return c;
}

// The next window_signed_in_email call looks at the session files.
void look_at_session_files() { email_cache().look = true; }

const std::optional<std::string>& window_signed_in_email() {
  EmailCache& c = email_cache();
  const std::string& root = settings::user_data_root().native();
  if (root != c.root) {
    c.root = root;
    c.token_path = root + "/auth_token";
    c.email_path = root + "/auth_email";
    c.changes = ~std::uint64_t(0);
  }
  const std::uint64_t changes = settings::session_changes();
  if (changes != c.changes || c.look) {
    const bool changed_here = changes != c.changes;
    c.look = false;
    c.looked = std::chrono::steady_clock::now();
    const struct timespec token = file_time(c.token_path), email = file_time(c.email_path);
    if (changed_here || !same_time(token, c.token_time) || !same_time(email, c.email_time)) {
      c.changes = changes;
      c.token_time = token;
      c.email_time = email;
      c.email = settings::signed_in_email();
    }
  }
  return c.email;
}

// The answer belongs to the account signed in now (both signed out counts as the same).
bool same_account(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

void start_account_fetch_job(SettingsView& view) {
  std::optional<std::string> email = window_signed_in_email();
  AccountReply failure{email, std::unexpected(AccountFailure{0, "the account fetch failed"}), false};
  const bool started = relay::start_account_job(
      view.account_fetch, "account-fetch-job",
      [email] { return AccountReply{email, fetch_account_info(), !agent::mcp::saved_provider_keys().empty()}; },
      std::move(failure));
  // A worker that could not start answers like one that ended without a word.
  if (!started) view.account_loaded = true, view.account_error = account_error_text(0);
}

void take_account_reply(SettingsView& view) {
  auto polled = relay::poll_account_job(view.account_fetch);
  if (polled.state == relay::AccountJobState::Idle) return;
  if (polled.state == relay::AccountJobState::Pending) {
    ui::request_repaint_after(std::chrono::milliseconds(150));
    return;
  }
  if (!polled.message) {
    // The worker went away without an answer: shown as no connection, never as loading for ever.
    view.account.reset();
    view.account_error = account_error_text(0);
    view.account_loaded = true;
    return;
  }
  AccountReply& reply = *polled.message;
  // The session may have changed on disk while the answer was on its way.
  look_at_session_files();
  if (!same_account(reply.email, window_signed_in_email())) {
    view.account.reset();
    view.account_error.reset();
    if (!view.account_refetched) view.account_refetched = true;
    else view.account_loaded = true;
    return;
  }
  view.account_refetched = false;
  view.has_provider_keys = reply.has_provider_keys;
  if (reply.result) {
    view.account = std::move(*reply.result);
    view.account_error.reset();
  } else {
    view.account.reset();
    view.account_error = account_error_text(reply.result.error().status);
  }
  view.account_loaded = true;
}

}  // namespace

bool is_account_page(SettingsPage page) {
  using P = SettingsPage;
  return page == P::Account || page == P::Profile || page == P::Security || page == P::BillingAndUsage ||
         page == P::Team;
}

std::string account_error_text(std::uint16_t status) {
  if (status == 0) return "Can't reach Drav right now \u2014 check your connection, then retry.";
  if (status == 401 || status == 403) return "Your session has expired \u2014 sign in again to see your plan and credits.";
  if (status == 429) return "Too many requests \u2014 wait a moment, then retry.";
  if (status >= 500 && status <= 599) return "Drav's billing service is having trouble \u2014 retry in a moment.";
  return fmt::format("Drav couldn't load your billing details (HTTP {}).", status);
}

std::optional<std::int64_t> cached_voice_allowance() { return agent::cached_voice_allowance(); }

void refresh_account_data(SettingsView& view) {
  view.account_email = window_signed_in_email();
  if (view.sign_in_form) clear_sign_in_form(*view.sign_in_form);
  reset_team_page_state(view.team_page);
  view.selected_pack = 400;
  view.pack_seeded = false;
  view.custom_amount_mode = false;
  view.custom_amount_text.clear();
  relay::forget_usage_fetch_time();
  view.account.reset();
  view.account_error.reset();
  view.account_loaded = false;
  view.account_fetch.reset();
  view.account_refetched = false;
  view.has_provider_keys = false;
  view.resend_verification_job.reset();
  view.verification_status.reset();
  view.email_results_job.reset();
  view.test_email_job.reset();
  view.email_results_choice.reset();
  view.email_status.reset();
  // The consent job runs on; the link state, code and checks go with the account.
  view.tg_check_job.reset();
  view.tg_link_job.reset();
  view.tg_unlink_job.reset();
  view.tg_linked.reset();
  view.tg_check_error.reset();
  view.tg_link_code.reset();
  view.tg_status.reset();
  view.tg_checked_once = false;
  agent::clear_telegram_state_cache();
  // The typed name stays; the token value and the list go with the account.
  view.trigger_list_job.reset();
  view.trigger_create_job.reset();
  view.trigger_revoke_job.reset();
  view.trigger_tokens.reset();
  view.trigger_token_rows.clear();
  view.trigger_example.clear();
  view.trigger_list_error.reset();
  view.trigger_list_requested = false;
  view.new_trigger_token.reset();
  view.trigger_status.reset();
  view.profile = ProfileBlock{};
  reset_security_block(view.security);
  // The next registry fetch is unconditional: an etag of the old sign-in would get its list.
  connectors::remember_registry_etag(std::nullopt);
  connectors::forget_registry_freshness();
}

void ensure_team_fetch(SettingsView& view) {
  take_team_fetch(view.team_page);
  // Signed out (as the frame's cached e-mail says): nothing to ask, and no file read.
  if (view.account_email) start_team_fetch(view.team_page);
}

void drive_account_data(SettingsView& view) {
  if (is_account_page(view.page) && std::chrono::steady_clock::now() - email_cache().looked >= kSessionLookEvery)
    look_at_session_files();
  if (!same_account(window_signed_in_email(), view.account_email)) {
    // The Account page's own form saved this session (its job saves before it answers, so the
    // answer may not have been read yet): the window still finishes the sign-in.
    const AuthForm* form = view.sign_in_form.get();
    if (!view.account_email && window_signed_in_email() && form && (form->password_job || form->browser_job))
      view.sign_in_to_announce = window_signed_in_email();
    refresh_account_data(view);
  }
  take_account_reply(view);
  if (!is_account_page(view.page)) return;
  if (!view.account_loaded && !view.account_fetch.in_flight()) start_account_fetch_job(view);
  ensure_team_fetch(view);
}

}  // namespace drav::app
