/*
 * Lists, creates and deletes the relay's trigger tokens and builds the example call. The three
 * requests share one path: trigger_request fills in address, time limit and authorization,
 * send_trigger insists on one exact success status, and its failure is handed to the caller
 * unchanged. The readers differ on a malformed body: the list reader returns an empty list, the
 * creation reader fails.
 */
#include "agent/relay_client/account/trigger_tokens.h"

#include <fmt/format.h>

#include <optional>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/url_encode.h"

namespace drav::relay {
namespace {

// The prefix the relay gives its trigger tokens; the example only reminds of the form.
constexpr std::string_view kTriggerTokenPrefix = "drav_trg_";

// Stands for the outer object of the listing. read_trigger_token_list turns an optional that was
// never filled into an empty list.
struct TriggerTokenList {
  std::optional<std::vector<TriggerTokenMeta>> tokens;
};

// The description is built on the first call and kept for the rest of the program, so the returned
// reference stays valid; initialization of a local static is thread-safe.
const json::TypeDesc& list_desc() {
  static const json::TypeDesc d = json::record<TriggerTokenList>("TriggerTokenList")
                                      .field<&TriggerTokenList::tokens>("tokens", json::skip_if_none)
                                      .no_array_form()
                                      .done();
  return d;
}

// Authorization is already added to the returned request, so a caller such as create_trigger_token
// extends it with a header and a body and does not build its own.
core::HttpRequest trigger_request(std::string method, std::string path) {
  core::HttpRequest request;
  request.method = std::move(method);
  request.url = relay_base_url() + path;
  request.total_timeout = kTriggerTokenTimeout;
  return add_relay_auth(std::move(request));
}

// The answer when it has exactly the success status, else the failure text.
Result<core::HttpResponse> send_trigger(const core::HttpRequest& request, long success) {
  auto answer = send_relay_request(request);
  if (!answer) return fail(answer.error().message);
  // Other 2xx statuses are failures as well: a 204 with an empty body, where 200 is expected,
  // gives "204: request failed".
  if (answer->status != success) return fail(relay_error_text(answer->status, answer->body));
  return std::move(*answer);
}

}  // namespace

const json::TypeDesc& json_desc(json::Tag<TriggerTokenMeta>) {
  static const json::TypeDesc d = json::record<TriggerTokenMeta>("TriggerTokenMeta")
                                      .field<&TriggerTokenMeta::id>("id")
                                      .field<&TriggerTokenMeta::name>("name")
                                      .field<&TriggerTokenMeta::created_at>("created_at")
                                      .done();
  return d;
}

std::vector<TriggerTokenMeta> read_trigger_token_list(std::string_view body) {
  TriggerTokenList list;
  if (!json::read_text(list_desc(), body, &list)) return {};
  return list.tokens.value_or(std::vector<TriggerTokenMeta>{});
}

Result<CreatedTriggerToken> read_created_trigger_token(std::string_view body) {
  auto v = json::parse_value(body);
  if (!v || !v->is_object()) return fail("relay returned no token");
  // Gives an empty string for a missing key and for a value that is not a string. The check on the
  // token catches both, while an id or name that is missing simply stays empty.
  auto text = [&](const char* key) {
    const auto it = v->find(key);
    return it != v->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  CreatedTriggerToken t;
  t.token = text("token");
  if (t.token.empty()) return fail("relay returned no token");
  t.id = text("id");
  t.name = text("name");
  // A negative, fractional or non-numeric time leaves created_at at 0 and does not fail the
  // creation.
  if (const auto c = v->find("created_at"); c != v->end() && c->is_number_unsigned())
    t.created_at = c->get<std::uint64_t>();
  else if (c != v->end() && c->is_number_integer() && c->get<std::int64_t>() >= 0)
    t.created_at = std::uint64_t(c->get<std::int64_t>());
  return t;
}

std::string relay_error_text(long status, std::string_view body) {
  auto v = json::parse_value(body);
  if (v && v->is_object())
    for (const char* key : {"message", "error"})
      if (const auto it = v->find(key); it != v->end() && it->is_string())
        return fmt::format("{}: {}", status, it->get_ref<const std::string&>());
  return fmt::format("{}: request failed", status);
}

std::string trigger_token_path(std::string_view id) { return "/v1/triggers/tokens/" + core::percent_encode(id); }

std::string trigger_example_request(std::string_view base_url) {
  // Doubled braces are fmt's escape for a literal brace, needed around the JSON sample; the two
  // "{}" take `base_url` and the prefix in that order. Each backslash before a line end is
  // printed, so a shell reads the four lines as one command.
  return fmt::format(
      "curl -X POST \"{}/v1/triggers/run\" \\\n"
      "-H \"Authorization: Bearer {}<your-token>\" \\\n"
      "-H \"Content-Type: application/json\" \\\n"
      "-d '{{\"prompt\":\"Review the latest PR and open comments\"}}'",
      base_url, kTriggerTokenPrefix);
}

Result<std::vector<TriggerTokenMeta>> list_trigger_tokens() {
  auto answer = send_trigger(trigger_request("GET", "/v1/triggers/tokens"), 200);
  // The error is wrapped anew because this Result holds another value type than the one
  // send_trigger returns.
  if (!answer) return std::unexpected(std::move(answer.error()));
  return read_trigger_token_list(answer->body);
}

Result<CreatedTriggerToken> create_trigger_token(std::string_view name) {
  core::HttpRequest request = trigger_request("POST", "/v1/triggers/tokens");
  request.headers.emplace_back("content-type", "application/json");
  request.body = json::write_value_text(json::Value{{"name", std::string(name)}});
  auto answer = send_trigger(request, 201);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // A 201 without a readable token still ends as a failure, so a failed call does not prove that
  // the relay created nothing.
  return read_created_trigger_token(answer->body);
}

drav::Status delete_trigger_token(std::string_view id) {
  // The id goes through trigger_token_path, which encodes it, so callers pass it as listed. The
  // body of a 200 answer is ignored.
  auto answer = send_trigger(trigger_request("DELETE", trigger_token_path(id)), 200);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return {};
}

}  // namespace drav::relay
