/*
 * Carries the account's security requests to the relay and words their results for display. Each
 * request probes the relay first, then sends with a timeout, and turns a transport error or a
 * status outside 2xx into a failure text. JSON is read leniently: a member of the wrong kind
 * becomes an empty string, zero or false instead of failing the whole answer. The text functions
 * at the end work only on their arguments and send nothing.
 */
#include "agent/relay_client/account/security_calls.h"

#include <fmt/format.h>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/civil_date.h"
#include "drav/core/json/value.h"
#include "drav/platform/credential_store.h"

namespace drav::relay {
namespace {

std::string text_member(const json::Value& v, const char* key) {
  if (!v.is_object()) return {};
  const auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a non-negative integer counts; -5, 1.5 and "7" read as unknown.
std::uint64_t count_member(const json::Value& v, const char* key) {
  if (!v.is_object()) return 0;
  const auto it = v.find(key);
  if (it == v.end() || !it->is_number_integer()) return 0;
  // Unsigned values are returned before the signed read below, so counts above the signed 64-bit
  // maximum keep their value.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const auto n = it->get<std::int64_t>();
  return n < 0 ? 0 : std::uint64_t(n);
}

bool flag_member(const json::Value& v, const char* key) {
  if (!v.is_object()) return false;
  const auto it = v.find(key);
  return it != v.end() && it->is_boolean() && it->get<bool>();
}

bool success(long status) { return status >= 200 && status <= 299; }

// "revoked" of a 2xx answer; a body that is not JSON counts as an empty object.
std::uint64_t revoked_count(std::string_view body) {
  // A zero can therefore also mean that the count was missing or unreadable; the request itself
  // still succeeded.
  auto v = json::parse_value(body);
  return v ? count_member(*v, "revoked") : 0;
}

core::HttpRequest relay_request(std::string method, std::string_view path, std::chrono::milliseconds timeout) {
  core::HttpRequest r;
  r.method = std::move(method);
  r.url = relay_base_url() + std::string(path);
  r.total_timeout = timeout;
  return add_relay_auth(std::move(r));
}

// Fetches a JSON array and converts each of its elements. A body that does not parse is a failure,
// but valid JSON without an array under the expected name gives an empty list, so callers cannot
// tell that from an account with no entries. `convert` must accept any JSON value, as elements are
// not checked first.
template <class T, class Convert>
Result<std::vector<T>> fetch_list(std::string_view path, const char* array, const char* failed,
                                  Convert convert) {
  if (!probe_local_relay()) return fail("relay unreachable");
  auto answer = send_relay_request(relay_request("GET", path, kSessionsTimeout));
  if (!answer) return fail(answer.error().message);
  if (!success(answer->status)) return fail(fmt::format("{} ({})", failed, answer->status));
  auto v = json::parse_value(answer->body);
  if (!v) return fail(v.error().message);
  std::vector<T> out;
  if (v->is_object())
    if (const auto it = v->find(array); it != v->end() && it->is_array())
      for (const auto& e : *it) out.push_back(convert(e));
  return out;
}

// `n` must be 0 to 99, since each half has to be a single digit: 7 gives "07".
void append_two(std::string& out, unsigned n) {
  out.push_back(char('0' + n / 10));
  out.push_back(char('0' + n % 10));
}

// The separator goes in only when something precedes it, so a line never starts with one.
void join(std::string& out, std::string_view part) {
  if (!out.empty()) out += " \u00b7 ";
  out += part;
}

}  // namespace

SessionInfo session_from_json(const json::Value& v) {
  SessionInfo s;
  s.id = text_member(v, "id");
  s.browser = text_member(v, "browser");
  s.os = text_member(v, "os");
  s.device = text_member(v, "device");
  s.ip = text_member(v, "ip");
  s.created = count_member(v, "created");
  s.last_active = count_member(v, "last_active");
  s.current = flag_member(v, "current");
  return s;
}

LoginEvent login_event_from_json(const json::Value& v) {
  LoginEvent e;
  e.ts = count_member(v, "ts");
  e.outcome = text_member(v, "outcome");
  e.reason = text_member(v, "reason");
  e.browser = text_member(v, "browser");
  e.os = text_member(v, "os");
  e.device = text_member(v, "device");
  e.ip = text_member(v, "ip");
  return e;
}

// Known error codes win over the relay's own message, and that message is used only beside a
// string "error". So an unknown code with the message "Try later" shows "Try later", while the
// same message without a code gives the text with the status.
std::string change_password_refusal(std::uint16_t status, std::string_view body) {
  const std::string by_status = fmt::format("Could not change password ({}).", status);
  auto v = json::parse_value(body);
  if (!v || !v->is_object()) return by_status;
  const auto error = v->find("error");
  if (error == v->end() || !error->is_string()) return by_status;
  const auto& code = error->get_ref<const std::string&>();
  if (code == "wrong_current") return "Current password is incorrect.";
  if (code == "weak_password") return "New password must be 8\u2013" "200 characters.";
  if (const auto m = v->find("message"); m != v->end() && m->is_string()) return m->get<std::string>();
  return "Could not change password.";
}

Result<std::uint64_t> change_password(const std::string& current, const std::string& next) {
  if (!probe_local_relay()) return fail("relay unreachable");
  core::HttpRequest request = relay_request("POST", "/v1/auth/change-password", kChangePasswordTimeout);
  request.headers.emplace_back("content-type", "application/json");
  {
    json::Value body{{"current", current}, {"new", next}};
    request.body = json::write_value_text(body);
    // The references reach the strings held in the JSON value itself, so the wipe clears these
    // copies of the passwords before the block ends. It has to follow the serialization above,
    // which still needs them.
    platform::wipe_secret(body["current"].get_ref<std::string&>());
    platform::wipe_secret(body["new"].get_ref<std::string&>());
  }
  // The request is passed as a named object, not moved, because its body is wiped next. That wipe
  // comes before the result is examined, so the failure returns below are covered as well.
  auto answer = send_relay_request(request);
  platform::wipe_secret(request.body);
  if (!answer) return fail(answer.error().message);
  if (success(answer->status)) return revoked_count(answer->body);
  return fail(change_password_refusal(std::uint16_t(answer->status), answer->body));
}

Result<std::vector<SessionInfo>> fetch_sessions() {
  return fetch_list<SessionInfo>("/v1/sessions", "sessions", "sessions failed", session_from_json);
}

Result<std::vector<LoginEvent>> fetch_login_history() {
  return fetch_list<LoginEvent>("/v1/login-history?limit=50", "events", "history failed", login_event_from_json);
}

Result<std::uint64_t> sign_out_other_devices() {
  if (!probe_local_relay()) return fail("relay unreachable");
  auto answer = send_relay_request(relay_request("POST", "/v1/sessions/revoke-others", kSessionsTimeout));
  if (!answer) return fail(answer.error().message);
  if (!success(answer->status)) return fail(fmt::format("revoke failed ({})", answer->status));
  return revoked_count(answer->body);
}

// The browser value "Drav" marks the desktop app and must match exactly. Otherwise the known parts
// are joined: "Firefox" and "Linux" give "Firefox · Linux", and either one alone stands by itself.
std::string device_label(std::string_view browser, std::string_view os) {
  if (browser == "Drav") return os.empty() ? "Drav desktop app" : "Drav desktop app \u00b7 " + std::string(os);
  if (browser.empty()) return os.empty() ? "Unknown device" : std::string(os);
  return os.empty() ? std::string(browser) : std::string(browser) + " \u00b7 " + std::string(os);
}

std::string relative_time_text(std::uint64_t now, std::uint64_t time) {
  if (time == 0) return "\u2014";
  // A time later than `now` counts as no time passed; the plain unsigned subtraction would wrap to
  // a huge age.
  const std::uint64_t d = time > now ? 0 : now - time;
  if (d < 120) return "active now";
  // Minutes start at 2, because anything under 120 seconds has already returned.
  if (d < 3600) return fmt::format("{} min ago", d / 60);
  if (d < 86400) {
    const auto h = d / 3600;
    return fmt::format("{} hour{} ago", h, h == 1 ? "" : "s");
  }
  const auto n = d / 86400;
  return fmt::format("{} day{} ago", n, n == 1 ? "" : "s");
}

std::string utc_timestamp_text(std::uint64_t seconds) {
  const core::CivilDate d = core::civil_from_days(std::int64_t(seconds / 86400));
  // Seconds are dropped, not rounded. For 1700000000 the day count is 19675 with 80000 seconds
  // left, which is minute 1333 of the day, or 22:13.
  const unsigned minute_of_day = unsigned(seconds % 86400 / 60);
  std::string out = fmt::format("{:04}-", d.year);
  append_two(out, d.month);
  out.push_back('-');
  append_two(out, d.day);
  out.push_back(' ');
  append_two(out, minute_of_day / 60);
  out.push_back(':');
  append_two(out, minute_of_day % 60);
  out += " UTC";
  return out;
}

std::string session_details_text(std::string_view browser, std::string_view device, std::string_view ip,
                                 std::uint64_t created) {
  std::string out = ip.empty() ? "IP unknown" : "IP " + std::string(ip);
  // The device is left out for the desktop app, here and in the sign-in history line.
  if (!device.empty() && browser != "Drav") join(out, device);
  join(out, created == 0 ? "sign-in time unknown" : "signed in " + utc_timestamp_text(created));
  return out;
}

std::string login_event_details_text(std::uint64_t time, std::string_view browser, std::string_view os,
                                     std::string_view device, std::string_view ip) {
  std::string out = time == 0 ? "date unknown" : utc_timestamp_text(time);
  join(out, device_label(browser, os));
  if (!device.empty() && browser != "Drav") join(out, device);
  join(out, ip.empty() ? "IP unknown" : "IP " + std::string(ip));
  return out;
}

// Only the outcome "failed" gives a failure title; any other value, even an empty one, is worded
// as a sign-in by its reason. The views point at string literals, so the title may outlive `e`.
LoginEventTitle login_event_title(const LoginEvent& e) {
  if (e.outcome == "failed")
    return {true, "\u2717", "Failed sign-in attempt", e.reason == "bad_credentials" ? "(bad credentials)" : ""};
  if (e.reason == "oauth") return {false, "\u2713", "Signed in with browser", ""};
  if (e.reason == "signup") return {false, "\u2713", "Account created", ""};
  return {false, "\u2713", "Signed in", ""};
}

}  // namespace drav::relay
