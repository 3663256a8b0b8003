#include "app/account/identity.h"

#include <mutex>

#include "agent/account_cache.h"
#include "agent/relay_client/account/account_texts.h"
#include "agent/around_turn.h"
#include "agent/relay_client/channel/relay_http.h"
#include "app/chrome/panel_parts.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "pane/text_util.h"
#include "settings/data_dirs.h"
#include "settings/hooks.h"
#include "settings/session.h"

namespace drav::app {

namespace {

template <class T>
struct Cell {
  std::mutex lock;
  std::optional<T> value;
  std::optional<T> get() {
    std::lock_guard g(lock);
    return value;
  }
  void set(std::optional<T> v) {
    std::lock_guard g(lock);
    value = std::move(v);
  }
};

Cell<std::string>& initials_cell() {
  static Cell<std::string> c;
  return c;
}
Cell<std::string>& display_name_cell() {
  static Cell<std::string> c;
  return c;
}
Cell<std::uint64_t>& credits_cell() {
  static Cell<std::uint64_t> c;
  return c;
}

// The initials of the saved e-mail, for the title bar on every frame: the session files are
// read again only after a sign-in or sign-out, or when the data folder changes.
struct EmailInitials {
  std::mutex lock;
  bool known = false;
  std::uint64_t session = 0;
  std::string root;
  std::string initials;
};

EmailInitials& email_initials() {
  static EmailInitials cell;
  return cell;
}

void forget_email_initials() {
  std::lock_guard g(email_initials().lock);
  email_initials().known = false;
}

}  // namespace

std::string compose_initials(std::string_view display_name, std::string_view first_name,
                             std::string_view last_name, std::string_view email) {
  return relay::account_initials_from(display_name, first_name, last_name, email);
}

void store_account_info(const AccountFetchAnswer& a) {
  initials_cell().set(compose_initials(a.display_name.value_or(""), a.first_name, a.last_name, a.email));
  display_name_cell().set(a.display_name.value_or(""));
  const bool positive = a.compute_credits_per_hour && *a.compute_credits_per_hour > 0;
  credits_cell().set(positive ? a.compute_credits_per_hour : std::nullopt);
  agent::store_account_credits(a.credits_remaining, a.personal_remaining);
  agent::set_email_results_enabled(a.email_results);
}

void reset_identity_caches() {
  forget_email_initials();
  initials_cell().set(std::nullopt);
  display_name_cell().set(std::nullopt);
  credits_cell().set(std::nullopt);
}

void install_identity_reset_hook() {
  settings::set_account_reset_hook(settings::AccountResetStep::DisplayNames, reset_identity_caches);
}

std::optional<AccountFetchAnswer> parse_account_answer(std::string_view body) {
  auto v = json::parse_value(body);
  if (!v || !v->is_object()) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = v->find(key);
    if (it == v->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  AccountFetchAnswer a;
  a.display_name = text("display_name");
  a.first_name = text("first_name").value_or("");
  a.last_name = text("last_name").value_or("");
  a.email = text("email").value_or("");
  auto balance = [&](const char* key) -> std::int64_t {
    auto c = v->find(key);
    if (c == v->end() || !c->is_number_integer()) return 0;
    // An unsigned value past the signed range is not a balance this cache can hold.
    if (c->is_number_unsigned()) {
      const auto u = c->get<std::uint64_t>();
      return u <= std::uint64_t(INT64_MAX) ? std::int64_t(u) : 0;
    }
    return c->get<std::int64_t>();
  };
  a.credits_remaining = balance("credits_remaining");
  a.personal_remaining = balance("personal_remaining");
  if (auto e = v->find("email_results"); e != v->end() && e->is_boolean()) a.email_results = e->get<bool>();
  if (auto limits = v->find("limits"); limits != v->end() && limits->is_object()) {
    if (auto c = limits->find("compute_credits_per_hour"); c != limits->end() && c->is_number_unsigned())
      a.compute_credits_per_hour = c->get<std::uint64_t>();
  }
  return a;
}

bool fetch_account_info() {
  auto body = relay::relay_request_text("/v1/me");
  if (!body) return false;
  auto answer = parse_account_answer(*body);
  if (!answer) return false;
  store_account_info(*answer);
  return true;
}

void start_account_fetch() {
  // Nothing to ask for without a sign-in; a thread started anyway would outlive its caller.
  if (!settings::relay_token()) return;
  // A failed fetch keeps what is cached; the next start asks again.
  core::spawn_named_or_log("account-fetch", [] { (void)fetch_account_info(); });
}

std::string account_initials() {
  if (auto cached = initials_cell().get()) return *cached;
  EmailInitials& cell = email_initials();
  const std::uint64_t session = settings::session_changes();
  const std::string& root = settings::user_data_root().native();
  {
    std::lock_guard g(cell.lock);
    if (cell.known && cell.session == session && cell.root == root) return cell.initials;
  }
  std::string initials = compose_initials("", "", "", settings::signed_in_email().value_or(""));
  std::lock_guard g(cell.lock);
  cell.known = true;
  cell.session = session;
  cell.root = root;
  cell.initials = initials;
  return initials;
}

std::optional<std::string> account_profile_display_name() {
  auto v = display_name_cell().get();
  if (v && v->empty()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> compute_credits_per_hour_limit() { return credits_cell().get(); }

}  // namespace drav::app
