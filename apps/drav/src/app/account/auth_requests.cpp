/*
 * Runs the blocking relay calls behind sign-in and hands their results over through channels. The
 * browser path asks for a device code, passes it on, then polls until the relay approves or
 * refuses, the deadline passes or the cancel flag goes up; the password path is a single request.
 * Both save the session before they report success, so a SignedIn result means the token is
 * already stored. Answer bodies go through small readers that turn bad input into missing fields,
 * and the jobs decide what a missing field means.
 */
#include "app/account/auth_requests.h"

#include <algorithm>
#include <thread>

#include "app/chrome/external_open.h"
#include "drav/core/json/document.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"
#include "drav/ui/repaint.h"
#include "settings/session.h"

namespace drav::app {
namespace {

constexpr std::string_view kUnreachable = "Couldn't reach the Drav relay. Check your connection and try again.";
constexpr std::string_view kUnexpected = "Unexpected response from the relay.";
constexpr std::string_view kExpired = "The sign-in request expired \u2014 try again.";

// The root object of a body, or null for anything that is not one.
const json::Node* root_object(json::Document& doc, std::string_view body) {
  auto root = doc.parse(body);
  // The node belongs to doc, so a caller keeps doc alive while it reads and copies out whatever it
  // returns.
  if (!root || !(*root)->is_object()) return nullptr;
  return *root;
}

// A null obj is allowed and gives no field, so the readers pass on root_object's answer unchecked.
// The text is copied because it must outlive the document.
std::optional<std::string> string_field(const json::Node* obj, std::string_view key) {
  if (!obj) return std::nullopt;
  const json::Node* n = obj->find(key);
  if (!n || !n->is_string()) return std::nullopt;
  return std::string(n->str);
}

std::string saved_session_failure(std::string_view error) {
  return "Signed in, but Drav couldn't save your session (" + std::string(error) +
         "). Check that Drav can write to its data folder, then try again.";
}

std::string no_answer(std::string_view error) { return "Couldn't reach the Drav relay: " + std::string(error); }

const core::Clock& clock_of(const SignInTiming& t) { return t.probe.clock ? *t.probe.clock : core::system_clock(); }

void pause(const SignInTiming& t) {
  if (t.probe.sleep)
    t.probe.sleep(t.poll_pause);
  else
    std::this_thread::sleep_for(t.poll_pause);
}

// The path is joined to the base URL as it stands, so it has to begin with a slash.
core::HttpRequest json_post(std::string path, std::string body, std::chrono::seconds limit) {
  core::HttpRequest request;
  request.method = "POST";
  request.url = relay::relay_base_url() + path;
  request.headers.emplace_back("content-type", "application/json");
  request.body = std::move(body);
  request.total_timeout = limit;
  return request;
}

// A null flag counts as not cancelled.
bool raised(const SignInCancel& cancel) { return cancel && cancel->load(); }

}  // namespace

DeviceStartAnswer read_device_start_answer(std::string_view body) {
  json::Document doc;
  const json::Node* obj = root_object(doc, body);
  DeviceStartAnswer a;
  a.user_code = string_field(obj, "user_code");
  a.device_token = string_field(obj, "device_token");
  a.activate_url = string_field(obj, "activate_url");
  a.message = string_field(obj, "message");
  // Only an unsigned whole number counts: 900 is taken, while "900", -5 and 1.5 leave expires_in
  // missing, and the job then uses 600.
  if (obj)
    if (const json::Node* n = obj->find("expires_in"); n && n->kind == json::Kind::Number && n->num == json::NumClass::U64)
      a.expires_in = n->u64;
  return a;
}

DevicePollAnswer read_device_poll_answer(std::string_view body) {
  json::Document doc;
  const json::Node* obj = root_object(doc, body);
  // Filled by position. The four members are all optional strings, so a new order in the struct
  // would still compile and silently swap the values.
  return {string_field(obj, "status"), string_field(obj, "token"), string_field(obj, "email"),
          string_field(obj, "message")};
}

AuthAnswer read_auth_answer(std::string_view body) {
  json::Document doc;
  const json::Node* obj = root_object(doc, body);
  return {string_field(obj, "token"), string_field(obj, "error"), string_field(obj, "message")};
}

std::vector<std::string> read_providers_answer(std::string_view body) {
  json::Document doc;
  const json::Node* obj = root_object(doc, body);
  std::vector<std::string> out;
  const json::Node* list = obj ? obj->find("providers") : nullptr;
  if (!list || !list->is_array()) return out;
  // Elements of another type are passed over: ["a", 1, "b"] gives a and b.
  for (const json::Node& e : list->elements())
    if (e.is_string()) out.emplace_back(e.str);
  return out;
}

// 0 becomes 30 and 3600 becomes 600, so the relay's figure can neither end the sign-in at once nor
// keep the worker polling for hours.
std::uint64_t clamp_code_expiry(std::uint64_t seconds) { return std::clamp<std::uint64_t>(seconds, 30, 600); }

bool activate_url_may_open(std::string_view url) {
  auto lower_prefix = [&](std::string_view p) {
    if (url.size() < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))) != p[i]) return false;
    return true;
  };
  // The loop variable is unsigned so that bytes from 0x80 up compare as large numbers and pass; as
  // negative signed values they would be refused along with the control characters.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f || c == '\\') return false;
  std::string_view rest;
  bool plain = false;
  if (lower_prefix("https://")) {
    rest = url.substr(8);
  } else if (lower_prefix("http://")) {
    rest = url.substr(7);
    plain = true;
  } else {
    return false;
  }
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty()) return false;
  if (!plain) return true;
  // "http://localhost@elsewhere" names the host after the "@".
  if (authority.find('@') != std::string_view::npos) return false;
  return relay::relay_host_is_loopback(relay::relay_host_of("http://" + std::string(authority)));
}

void device_sign_in_job(core::Sender<BrowserSignInEvent> tx, SignInCancel cancel, const SignInTiming& timing) {
  auto finish = [&](BrowserSignInKind kind, std::string text) {
    (void)tx.try_send(BrowserSignInEvent{kind, {}, std::move(text)});
    // Asked for after the send: a frame drawn before it would find the channel empty.
    ui::request_repaint_after(std::chrono::milliseconds(0));
  };
  auto fail = [&](std::string_view text) { finish(BrowserSignInKind::Failed, std::string(text)); };
  if (!relay::probe_local_relay(timing.probe)) return fail(kUnreachable);
  // A cancelled job ends without an event, here and at the later checks.
  if (raised(cancel)) return;
  auto started = relay::send_relay_request(json_post("/v1/device/start", "{}", std::chrono::seconds(15)));
  if (!started) return fail(no_answer(started.error().message));
  if (raised(cancel)) return;
  const DeviceStartAnswer start = read_device_start_answer(started->body);
  // Tested before the code fields, so that a refusal shows the relay's own message, when it sent
  // one, and not the "unexpected response" text.
  if (started->status < 200 || started->status > 299)
    return fail(start.message.value_or("Browser sign-in unavailable (" + relay::http_status_text(started->status) + ")."));
  if (!start.user_code || start.user_code->empty() || !start.device_token || start.device_token->empty())
    return fail(kUnexpected);
  DeviceCode code{*start.user_code, *start.device_token, start.activate_url.value_or(""), start.expires_in.value_or(600)};
  // A failed opener is fine: the dialog offers the link again.
  if (activate_url_may_open(code.activate_url)) (void)open_external(code.activate_url);
  // The time starts before the code is handed over. The clamp applies to the deadline alone; the
  // event carries expires_in as the relay gave it, or 600.
  const auto deadline = clock_of(timing).steady_now() + std::chrono::seconds(clamp_code_expiry(code.expires_in));
  // Built before the event below is sent, because that moves code away, device token included.
  const std::string poll_body = json::write_value_text(json::Value{{"device_token", code.device_token}});
  (void)tx.try_send(BrowserSignInEvent{BrowserSignInKind::CodeIssued, std::move(code), {}});
  ui::request_repaint_after(std::chrono::milliseconds(0));
  while (!raised(cancel)) {
    // Checked before the pause, so one last poll can still go out after the deadline: with a 2
    // second pause, a check at 29 of 30 seconds leads to a poll at 31.
    if (clock_of(timing).steady_now() >= deadline) return fail(kExpired);
    pause(timing);
    if (raised(cancel)) return;
    auto polled = relay::send_relay_request(json_post("/v1/device/poll", poll_body, std::chrono::seconds(15)));
    if (!polled) return fail(no_answer(polled.error().message));
    // "Too many requests" only costs another pause. This has to come before the status test below,
    // which would end the sign-in.
    if (polled->status == 429) continue;
    const DevicePollAnswer poll = read_device_poll_answer(polled->body);
    if (polled->status < 200 || polled->status > 299) return fail(poll.message.value_or(std::string(kExpired)));
    // A missing status counts as not yet approved, so a 2xx body that does not parse keeps the
    // polling going until the deadline.
    if (poll.status != "approved") continue;
    if (!poll.token || poll.token->empty()) return fail(kUnexpected);
    // A dialog closed while this poll was on its way must not switch the account.
    if (raised(cancel)) return;
    // A token that cannot be stored makes the whole sign-in fail, even though the relay has
    // approved it.
    if (auto saved = settings::save_session(*poll.token, poll.email.value_or("")); !saved)
      return fail(saved_session_failure(saved.error().message));
    return finish(BrowserSignInKind::SignedIn, poll.email.value_or(""));
  }
}

PasswordAuthResult password_auth_request(std::string_view path, std::string_view email,
                                         const platform::SecretString& password, bool marketing_opt_in,
                                         const SignInTiming& timing) {
  if (!relay::probe_local_relay(timing.probe)) return {PasswordAuthKind::Failed, std::string(kUnreachable)};
  // Written straight into one buffer sized for the worst escaping, so no other copy of the
  // password is ever made, and that one is wiped.
  platform::SecretString body;
  std::string& text = body.str();
  text.reserve(64 + 6 * (email.size() + password.str().size()));
  text += "{\"email\":";
  json::append_escaped(text, email);
  text += marketing_opt_in ? ",\"marketing_opt_in\":true,\"password\":" : ",\"marketing_opt_in\":false,\"password\":";
  json::append_escaped(text, password.str());
  text += '}';
  core::HttpRequest request = json_post(std::string(path), {}, std::chrono::seconds(30));
  // The reserve puts the text on the heap, so this move hands over the same block instead of
  // copying the characters as it could for a very short string.
  request.body = std::move(body.str());
  request = relay::add_relay_auth(std::move(request));
  auto answer = relay::send_relay_request(request);
  // Wiped before the answer is looked at, so the failure returns below are covered as well.
  platform::wipe_secret(request.body);
  if (!answer) return {PasswordAuthKind::Failed, no_answer(answer.error().message)};
  const AuthAnswer fields = read_auth_answer(answer->body);
  const long status = answer->status;
  // Has to come before the general status test, which would report this 400 as a plain failure. An
  // absent error field never equals the code, so other 400 answers fall through.
  if (status == 400 && fields.error == "captcha_required")
    return {PasswordAuthKind::ContinueInBrowser,
            fields.message.value_or("Create your account in your browser, then sign in here.")};
  if (status < 200 || status > 299)
    return {PasswordAuthKind::Failed,
            fields.message.value_or("Sign-in failed (" + relay::http_status_text(status) + ").")};
  if (!fields.token || fields.token->empty()) return {PasswordAuthKind::Failed, std::string(kUnexpected)};
  if (auto saved = settings::save_session(*fields.token, email); !saved)
    return {PasswordAuthKind::Failed, saved_session_failure(saved.error().message)};
  return {PasswordAuthKind::SignedIn, {}};
}

void password_auth_job(core::Sender<PasswordAuthResult> tx, std::string email, platform::SecretString password,
                       bool create_mode, bool marketing_opt_in) {
  // The opt-in counts only when an account is created; a sign-in sends false whatever the form
  // held.
  auto result = create_mode ? password_auth_request("/v1/auth/signup", email, password, marketing_opt_in)
                            : password_auth_request("/v1/auth/signin", email, password, false);
  (void)tx.try_send(std::move(result));
  ui::request_repaint_after(std::chrono::milliseconds(0));
}

void fetch_auth_providers_job(core::Sender<std::vector<std::string>> tx) {
  // A failed request is sent on as an empty list, so the receiver cannot tell it from a relay that
  // names no providers.
  auto answer = relay::relay_request_text("/v1/auth/providers");
  (void)tx.try_send(answer ? read_providers_answer(*answer) : std::vector<std::string>{});
  ui::request_repaint_after(std::chrono::milliseconds(0));
}

}  // namespace drav::app
