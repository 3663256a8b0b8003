/*
 * Fetches the account record from the relay, reads it leniently and spreads it into small locked
 * caches, so that screens need not wait for the network. start_account_fetch runs the request on
 * its own thread; only when the body has been read does store_account_info overwrite the cells and
 * pass credits, voice allowance and the e-mail setting to the agent. The optional getters answer
 * none while nothing is known. A reset empties the cells, after which account_initials falls back
 * to the saved e-mail, whose initials are cached separately.
 */
#include "app/account/identity.h"

#include <mutex>

#include "agent/relay_client/account/account_cache.h"
#include "agent/relay_client/account/account_texts.h"
#include "agent/remote/remote.h"
#include "agent/relay_client/channel/relay_http.h"
#include "app/chrome/panel_parts.h"
#include "app/services/export_bundle.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "pane/text_util.h"
#include "settings/data_dirs.h"
#include "settings/hooks.h"
#include "settings/session.h"

namespace drav::app {

namespace {

// One value behind its own lock, since the fetch thread writes while others read. get hands out a
// copy, so no reader holds a reference while set replaces the value; none means nothing is cached.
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
  // Never destroyed: a detached account fetch may still fill it while the process exits.
  static auto* c_ = new Cell<std::string>();
  return *c_;
}
Cell<std::string>& display_name_cell() {
  // Never destroyed: a detached account fetch may still fill it while the process exits.
  static auto* c_ = new Cell<std::string>();
  return *c_;
}
Cell<std::uint64_t>& credits_cell() {
  // Never destroyed: a detached account fetch may still fill it while the process exits.
  static auto* c_ = new Cell<std::uint64_t>();
  return *c_;
}
Cell<std::string>& plan_label_cell() {
  // Never destroyed: a detached account fetch may still fill it while the process exits.
  static auto* c_ = new Cell<std::string>();
  return *c_;
}

// Lenient field rules: a value of the wrong type or range leaves the member's default.
std::optional<std::string> lenient_integer(const json::Value& v, std::int64_t& out) {
  // Unsigned values are tested on their own because they can exceed the signed range:
  // 9223372036854775808 is skipped and keeps the default instead of turning negative. A fraction
  // such as 1.5 matches neither branch and is skipped too.
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() <= std::uint64_t(INT64_MAX)) out = std::int64_t(v.get<std::uint64_t>());
  } else if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
  }
  // No error is reported even for a skipped value, so one odd field does not cost the whole
  // record.
  return std::nullopt;
}
std::optional<std::string> lenient_text(const json::Value& v, std::string& out) {
  if (v.is_string()) out = v.get<std::string>();
  return std::nullopt;
}
std::optional<std::string> lenient_flag(const json::Value& v, bool& out) {
  if (v.is_boolean()) out = v.get<bool>();
  return std::nullopt;
}

const json::TypeDesc& account_info_desc() {
  using A = AccountInfo;
  // Built once, on first use; C++ makes a second thread wait for that. A member not listed here
  // keeps its default whatever the relay sends. The two limits members are absent because
  // read_account_info takes them from the nested object.
  static const json::TypeDesc d = [] {
    auto text = json::read_with(&lenient_text);
    auto integer = json::read_with(&lenient_integer);
    auto flag = json::read_with(&lenient_flag);
    return json::record<A>("AccountInfo")
        .field<&A::role>("role", json::defaulted, text)
        .field<&A::email>("email", json::defaulted, text)
        .field<&A::plan>("plan", json::defaulted, text)
        .field<&A::plan_status>("plan_status", json::defaulted, text)
        .field<&A::first_name>("first_name", json::defaulted, text)
        .field<&A::last_name>("last_name", json::defaulted, text)
        .field<&A::display_name>("display_name", json::defaulted, text)
        .field<&A::timezone>("timezone", json::defaulted, text)
        .field<&A::limit>("limit", json::defaulted, integer)
        .field<&A::used>("used", json::defaulted, integer)
        .field<&A::remaining>("remaining", json::defaulted, integer)
        .field<&A::renews_at>("renews_at", json::defaulted, integer)
        .field<&A::credits_remaining>("credits_remaining", json::defaulted, integer)
        .field<&A::credits_allotment>("credits_allotment", json::defaulted, integer)
        .field<&A::credits_reset_at>("credits_reset_at", json::defaulted, integer)
        .field<&A::personal_remaining>("personal_remaining", json::defaulted, integer)
        .field<&A::personal_expires>("personal_expires", json::defaulted, integer)
        .field<&A::purchased_this_month>("purchased_this_month", json::defaulted, integer)
        .field<&A::spend_limit>("spend_limit", json::defaulted, integer)
        .field<&A::auto_reload_pack>("auto_reload_pack", json::defaulted, integer)
        .field<&A::created>("created", json::defaulted, integer)
        .field<&A::auth>("auth", json::defaulted, flag)
        .field<&A::auto_reload>("auto_reload", json::defaulted, flag)
        .field<&A::email_results>("email_results", json::defaulted, flag)
        .no_array_form()
        .done();
  }();
  return d;
}

// The initials of the saved e-mail, for the title bar on every frame: the session files are
// read again only after a sign-in or sign-out, or when the data folder changes.
struct EmailInitials {
  std::mutex lock;
  bool known = false;
  // The session count and data folder the initials were worked out for; both must still match
  // before they are used again.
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
  // Clearing the flag is enough, as account_initials tests it before it trusts the other members.
  email_initials().known = false;
}

}  // namespace

std::string compose_initials(std::string_view display_name, std::string_view first_name,
                             std::string_view last_name, std::string_view email) {
  return relay::account_initials_from(display_name, first_name, last_name, email);
}

std::string_view account_plan_label(std::string_view plan) {
  if (plan == "business") return "Business";
  if (plan == "admin") return "Admin";
  if (plan == "pro") return "Pro";
  if (plan == "max") return "Max";
  return "Free";
}

// Overwrites all four cells, so a field missing from the new answer replaces the earlier value
// with its default or none. The cells are locked one by one, so a reader on another thread must
// not count on two of them coming from the same record.
void store_account_info(const AccountInfo& a) {
  agent::store_account_credits(a.credits_remaining, a.personal_remaining);
  initials_cell().set(compose_initials(a.display_name, a.first_name, a.last_name, a.email));
  display_name_cell().set(a.display_name);
  agent::set_email_results_enabled(a.email_results);
  // A limit of 0 is stored as none, just like a missing one, so compute_credits_per_hour_limit
  // never answers 0.
  const bool positive = a.compute_credits_per_hour && *a.compute_credits_per_hour > 0;
  credits_cell().set(positive ? a.compute_credits_per_hour : std::nullopt);
  agent::store_voice_allowance(a.voice_seconds_per_day);
  plan_label_cell().set(std::string(account_plan_label(a.plan)));
  set_cached_plan_name(a.plan);
}

void reset_identity_caches() {
  forget_email_initials();
  // None, not an empty string: account_initials returns whatever this cell holds, and only an
  // empty cell sends it to the saved e-mail.
  initials_cell().set(std::nullopt);
  display_name_cell().set(std::nullopt);
  credits_cell().set(std::nullopt);
  plan_label_cell().set(std::nullopt);
  set_cached_plan_name(std::nullopt);
}

void install_identity_reset_hook() {
  settings::set_account_reset_hook(settings::AccountResetStep::DisplayNames, reset_identity_caches);
}

// Fails when the body does not parse, is not an object or the record reader refuses it. A single
// field of the wrong type is not a failure.
Result<AccountInfo> read_account_info(std::string_view body) {
  auto v = json::parse_value(body);
  if (!v) return fail(v.error().message);
  if (!v->is_object()) return fail("not an object");
  AccountInfo a;
  if (auto read = json::read_value(account_info_desc(), *v, &a); !read) return fail(read.error().text());
  // A missing "limits", or one that is not an object, leaves both members none.
  if (const auto limits = v->find("limits"); limits != v->end() && limits->is_object()) {
    // A negative number is accepted here, but an unsigned one above INT64_MAX would not fit and is
    // skipped. The compute limit below takes unsigned numbers only, so -1 leaves it none.
    if (auto s = limits->find("voice_seconds_per_day"); s != limits->end() && s->is_number_integer() &&
                                                        !(s->is_number_unsigned() && s->get<std::uint64_t>() > INT64_MAX))
      a.voice_seconds_per_day = s->get<std::int64_t>();
    if (auto c = limits->find("compute_credits_per_hour"); c != limits->end() && c->is_number_unsigned())
      a.compute_credits_per_hour = c->get<std::uint64_t>();
  }
  return a;
}

// Blocks for as long as the request takes. On success the caches are already updated when the
// caller gets the record.
std::expected<AccountInfo, AccountFailure> fetch_account_info() {
  auto body = relay::relay_request_text("/v1/me");
  if (!body) return std::unexpected(AccountFailure{body.error().status, body.error().text});
  auto info = read_account_info(*body);
  if (!info) return std::unexpected(AccountFailure{0, "unreadable /v1/me response: " + info.error().message});
  // A failed read changes no cache.
  store_account_info(*info);
  return std::move(*info);
}

// The result can be dropped because this thread's work is to fill the caches, which
// fetch_account_info has done by the time it returns.
void fetch_account_thread_main() { (void)fetch_account_info(); }

void start_account_fetch() {
  // Nothing to ask for without a sign-in; a thread started anyway would outlive its caller.
  if (!settings::relay_token()) return;
  // A failed fetch keeps what is cached; the next start asks again.
  core::spawn_named_or_log("account-fetch", fetch_account_thread_main);
}

std::string account_initials() {
  // Initials from a fetched record win over those of the saved e-mail.
  if (auto cached = initials_cell().get()) return *cached;
  EmailInitials& cell = email_initials();
  // Taken before the e-mail is read. If the count moves on during the read, the entry is stored
  // under the older number and the next call works it out again.
  const std::uint64_t session = settings::session_changes();
  const std::string& root = settings::user_data_root().native();
  {
    std::lock_guard g(cell.lock);
    if (cell.known && cell.session == session && cell.root == root) return cell.initials;
  }
  // Read with the lock released, so a slow disk does not hold up other callers. Two threads may
  // both do this work; the later one to take the lock sets the entry.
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
  // A record without a display name stores an empty string; callers see that the same way as no
  // record at all.
  if (v && v->empty()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> compute_credits_per_hour_limit() { return credits_cell().get(); }

// None until a fetch has succeeded, which is not the same as "Free", the label stored for a free
// or unrecognised plan.
std::optional<std::string> cached_plan_label() { return plan_label_cell().get(); }

}  // namespace drav::app
