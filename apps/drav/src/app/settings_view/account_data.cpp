// The account data the settings window's five account pages share: the per-frame check of the
// signed-in account, the fetch of /v1/me on a worker and the acceptance of its answer.
#include <fmt/format.h>

#include "agent/account_cache.h"
#include "agent/mcp/provider_keys.h"
#include "agent/relay_client/channel/relay_http.h"
#include "app/account/identity.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/team.h"
#include "agent/relay_client/account/usage_days.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/ui/repaint.h"
#include "settings/session.h"

#include <sys/stat.h>

#include "settings/data_dirs.h"

namespace drav::app {
namespace {

// The signed-in e-mail, read again only when the session files or the session changed, so an
// idle frame reads no file.
struct EmailCache {
  std::string root, token_path, email_path;
  std::uint64_t changes = ~std::uint64_t(0);
  struct timespec token_time{}, email_time{};
  std::optional<std::string> email;
};

struct timespec file_time(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {-1, 0};
  return st.st_mtim;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const std::optional<std::string>& window_signed_in_email() {
  thread_local EmailCache c;
  const std::string& root = settings::user_data_root().native();
  if (root != c.root) {
    c.root = root;
    c.token_path = root + "/auth_token";
    c.email_path = root + "/auth_email";
    c.changes = ~std::uint64_t(0);
  }
  const std::uint64_t changes = settings::session_changes();
  const struct timespec token = file_time(c.token_path), email = file_time(c.email_path);
  if (changes != c.changes || !same_time(token, c.token_time) || !same_time(email, c.email_time)) {
    c.changes = changes;
    c.token_time = token;
    c.email_time = email;
    c.email = settings::signed_in_email();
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
      [email] { return AccountReply{email, fetch_account_record(), !agent::mcp::saved_provider_keys().empty()}; },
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

std::int64_t integer(const json::Value& v, const char* key, std::int64_t fallback) {
  const auto it = v.find(key);
  if (it == v.end() || !it->is_number_integer()) return fallback;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return fallback;
  return it->get<std::int64_t>();
}
std::string text(const json::Value& v, const char* key, std::string fallback = {}) {
  const auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : fallback;
}
bool flag(const json::Value& v, const char* key) {
  const auto it = v.find(key);
  return it != v.end() && it->is_boolean() && it->get<bool>();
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

std::expected<AccountInfo, AccountFailure> fetch_account_record() {
  auto body = relay::relay_request_text("/v1/me");
  if (!body) return std::unexpected(AccountFailure{body.error().status, body.error().text});
  auto v = json::parse_value(*body);
  if (!v) return std::unexpected(AccountFailure{0, "unreadable /v1/me response: " + v.error().message});
  if (!v->is_object()) return std::unexpected(AccountFailure{0, "unreadable /v1/me response: not an object"});
  if (auto answer = parse_account_answer(*body)) store_account_info(*answer);
  AccountInfo a;
  a.role = text(*v, "role");
  a.email = text(*v, "email");
  a.plan = text(*v, "plan", "free");
  a.plan_status = text(*v, "plan_status");
  a.first_name = text(*v, "first_name");
  a.last_name = text(*v, "last_name");
  a.display_name = text(*v, "display_name");
  a.timezone = text(*v, "timezone");
  a.limit = integer(*v, "limit", 0);
  a.used = integer(*v, "used", 0);
  a.remaining = integer(*v, "remaining", -1);
  a.renews_at = integer(*v, "renews_at", 0);
  a.credits_remaining = integer(*v, "credits_remaining", 0);
  a.credits_allotment = integer(*v, "credits_allotment", 0);
  a.credits_reset_at = integer(*v, "credits_reset_at", 0);
  a.personal_remaining = integer(*v, "personal_remaining", 0);
  a.personal_expires = integer(*v, "personal_expires", 0);
  a.purchased_this_month = integer(*v, "purchased_this_month", 0);
  a.spend_limit = integer(*v, "spend_limit", 0);
  a.auto_reload_pack = integer(*v, "auto_reload_pack", 0);
  a.created = integer(*v, "created", 0);
  a.auth = flag(*v, "auth");
  a.auto_reload = flag(*v, "auto_reload");
  a.email_results = flag(*v, "email_results");
  if (auto limits = v->find("limits"); limits != v->end() && limits->is_object()) {
    if (auto s = limits->find("voice_seconds_per_day"); s != limits->end() && s->is_number_integer())
      a.voice_seconds_per_day = s->get<std::int64_t>();
  }
  agent::store_voice_allowance(a.voice_seconds_per_day);
  return a;
}

std::optional<std::int64_t> cached_voice_allowance() { return agent::cached_voice_allowance(); }

void refresh_account_data(SettingsView& view) {
  view.account_email = window_signed_in_email();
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
  agent::reset_connector_freshness();
}

void ensure_team_fetch(SettingsView& view) {
  take_team_fetch(view.team_page);
  // Signed out (as the frame's cached e-mail says): nothing to ask, and no file read.
  if (view.account_email) start_team_fetch(view.team_page);
}

void drive_account_data(SettingsView& view) {
  if (!same_account(window_signed_in_email(), view.account_email)) refresh_account_data(view);
  take_account_reply(view);
  if (!is_account_page(view.page)) return;
  if (!view.account_loaded && !view.account_fetch.in_flight()) start_account_fetch_job(view);
  ensure_team_fetch(view);
}

}  // namespace drav::app
