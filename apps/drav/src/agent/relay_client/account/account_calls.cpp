/*
 * Builds authenticated POST requests to the relay and reduces each answer to what a page can show:
 * a URL, a failure text or an optional flag. The calls return only once the request has been
 * answered or has failed, so they belong on a worker thread. They share no state here; each sets
 * its own time limit and adds the authorization last, just before sending.
 */
#include "agent/relay_client/account/account_calls.h"

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"

#include <fmt/format.h>

namespace drav::relay {

std::optional<std::string> post_relay_json(std::string_view path, const json::Value& body) {
  // Without a relay that answers the probe, no request is built or sent.
  if (!probe_local_relay()) return std::nullopt;
  core::HttpRequest request;
  request.method = "POST";
  request.url = relay_base_url() + std::string(path);
  request.headers.emplace_back("content-type", "application/json");
  request.body = json::write_value_text(body);
  request.total_timeout = kPostRelayJsonTimeout;
  auto answer = send_relay_request(add_relay_auth(std::move(request)));
  // A failed send, a refusal and an unusable body all end as the same empty result, so the caller
  // cannot tell them apart.
  if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;
  auto v = json::parse_value(answer->body);
  if (!v || !v->is_object()) return std::nullopt;
  const auto url = v->find("url");
  if (url == v->end() || !url->is_string() || url->get_ref<const std::string&>().empty()) return std::nullopt;
  return url->get<std::string>();
}

// A body that is not JSON, not an object or has no string message gives the fallback. An empty
// message string is still returned as it is.
std::string refusal_text(std::string_view body, std::string_view fallback) {
  auto v = json::parse_value(body);
  if (v && v->is_object())
    if (const auto m = v->find("message"); m != v->end() && m->is_string()) return m->get<std::string>();
  return std::string(fallback);
}

drav::Status resend_verification_email() {
  if (!probe_local_relay()) return fail("Couldn't reach the Drav relay.");
  core::HttpRequest request;
  request.method = "POST";
  request.url = relay_base_url() + "/v1/auth/resend-verification";
  request.total_timeout = kResendVerificationTimeout;
  auto answer = send_relay_request(add_relay_auth(std::move(request)));
  // A transport failure passes on its own text; only an answered refusal goes through
  // refusal_text.
  if (!answer) return fail(answer.error().message);
  if (answer->status >= 200 && answer->status <= 299) return {};
  return fail(refusal_text(answer->body, "Couldn't resend the verification email."));
}

}  // namespace drav::relay

namespace drav::relay {

Result<std::optional<bool>> set_email_results_preference(bool on) {
  core::HttpRequest request;
  request.method = "POST";
  request.url = relay_base_url() + "/v1/notify/preferences";
  request.headers.emplace_back("content-type", "application/json");
  request.body = json::write_value_text(json::Value{{"email_results", on}});
  request.total_timeout = kEmailResultsTimeout;
  auto answer = send_relay_request(add_relay_auth(std::move(request)));
  if (!answer) return fail("Drav could not reach the relay.");
  if (answer->status == 401) return fail("Sign in to change this.");
  if (answer->status < 200 || answer->status > 299)
    return fail(fmt::format("The relay refused ({}).", answer->status));
  auto v = json::parse_value(answer->body);
  // The change was accepted by now, so an unreadable body is a success with no known value, not a
  // failure.
  if (!v || !v->is_object()) return std::optional<bool>{};
  const auto s = v->find("suppressed");
  if (s == v->end() || !s->is_boolean()) return std::optional<bool>{};
  return std::optional<bool>(s->get<bool>());
}

}  // namespace drav::relay
