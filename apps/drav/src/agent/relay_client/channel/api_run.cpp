/*
 * Opens and closes API runs on the relay with blocking JSON POSTs and turns the outcome into an
 * ApiRun, an ApiRunError or a bool. Opening authenticates with the API key; the answer brings a
 * run id and a token, and closing needs both, with the token as bearer. The requests go through
 * send_relay_request, so their outcome also counts for relay_reach. Nothing is remembered here:
 * the caller must hold on to the ApiRun until it closes the run.
 */
#include "agent/relay_client/channel/api_run.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/url_encode.h"

namespace drav::relay {

namespace {

core::HttpResult post_json(const std::string& path, std::string_view bearer, std::string body,
                           std::chrono::seconds timeout = kApiRunTimeout) {
  core::HttpRequest req;
  req.method = "POST";
  req.url = relay_base_url() + path;
  req.headers = {{"authorization", "Bearer " + std::string(bearer)}, {"content-type", "application/json"}};
  req.body = std::move(body);
  req.total_timeout = timeout;
  return send_relay_request(req);
}

// Gives an empty string for a missing member, a non-string one and a v that is not an object, so
// callers can read a body that failed to parse without checking it first.
std::string text_member(const json::Value& v, const char* key) {
  if (!v.is_object()) return {};
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string site_url() {
  if (const char* env = std::getenv("DRAV_SITE_URL")) {
    std::string_view v = core::trim(env);
    while (!v.empty() && v.back() == '/') v.remove_suffix(1);
    if (v.starts_with("http://") || v.starts_with("https://")) return std::string(v);
  }
  return std::string(kDefaultSiteUrl);
}

std::string api_run_request_body(std::string_view surface, std::string_view idempotency_key) {
  json::Value v = json::Value::object();
  v["surface"] = std::string(surface);
  v["idempotency_key"] = std::string(idempotency_key);
  return json::write_value_text(v);
}

std::expected<ApiRun, ApiRunError> open_api_run(std::string_view api_key, const std::string& body,
                                                std::chrono::seconds timeout) {
  auto r = post_json("/v1/api/runs", api_key, body, timeout);
  if (!r) {
    std::string why = r.error().kind == core::HttpErrorKind::Timeout
                          ? "it did not answer within " + std::to_string(timeout.count()) + " seconds"
                          : "the connection failed";
    return std::unexpected(
        ApiRunError{"relay_unreachable", "Drav could not reach its relay to open the run: " + why, std::nullopt});
  }
  auto parsed = json::parse_value(r->body);
  json::Value v = parsed ? std::move(*parsed) : json::Value();
  if (r->status == 200 || r->status == 201) {
    ApiRun run{text_member(v, "run_id"), text_member(v, "token"), 0};
    // Closing the run takes both values, so an answer that lacks either one is an error despite
    // its 200 or 201.
    if (run.run_id.empty() || run.token.empty())
      return std::unexpected(ApiRunError{"relay_error", "The relay opened a run but did not say which.", std::nullopt});
    // A non-empty run_id proves that v is an object, so find may be called on it. A negative,
    // fractional or text expires_at is ignored and leaves 0.
    if (auto it = v.find("expires_at"); it != v.end() && it->is_number_unsigned())
      run.expires_at = it->get<std::uint64_t>();
    return run;
  }
  std::string code = text_member(v, "error");
  // Only a missing or non-string "error" becomes "relay_error"; an empty string sent by the relay
  // stays empty.
  if (code.empty() && !(v.is_object() && v.contains("error") && v["error"].is_string())) code = "relay_error";
  const std::string message = text_member(v, "message");
  if (r->status == 401) {
    const std::string keys = site_url() + "/account#api-keys";
    return std::unexpected(ApiRunError{
        std::move(code),
        "This Drav API key was refused (missing, malformed or revoked). Create a new one at " + keys +
            " and set it as DRAV_API_KEY.",
        keys});
  }
  if (r->status == 429)
    return std::unexpected(
        ApiRunError{std::move(code), "This Drav API key is starting runs too fast. " + message, std::nullopt});
  // For example, a 500 whose body is not JSON reads "The relay refused the run (500 relay_error)."
  std::string text = "The relay refused the run (" + std::to_string(r->status) + " " + code + ")";
  text += message.empty() ? "." : ": " + message;
  return std::unexpected(ApiRunError{std::move(code), std::move(text), std::nullopt});
}

std::expected<ApiRun, ApiRunError> open_review_run(std::string_view surface, std::string_view api_key,
                                                   std::string_view run_key, std::chrono::seconds timeout) {
  return open_api_run(api_key, api_run_request_body(surface, run_key), timeout);
}

bool close_api_run(std::string_view token, std::string_view run_id, std::string_view ending) {
  json::Value v = json::Value::object();
  v["ending"] = std::string(ending);
  // The run id fills one path segment, so it is percent-encoded to keep a slash in it from
  // splitting the path.
  auto r = post_json("/v1/api/runs/" + core::percent_encode(run_id) + "/end", token, json::write_value_text(v));
  return r && r->status >= 200 && r->status < 300;
}

}  // namespace drav::relay
