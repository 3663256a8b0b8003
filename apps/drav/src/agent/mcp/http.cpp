/*
 * Sends MCP JSON-RPC messages by HTTP POST and picks the matching answer out of a plain JSON or
 * event-stream body. mcp_http_initialize checks the address, then sends initialize, the
 * initialized notification and the wanted call as three posts that share one start time, hence one
 * time budget, and the session id given by the first. Failures come back as bracketed texts or as
 * Unauthorized, which callers can tell apart by type.
 */
#include "agent/mcp/http.h"

#include "agent/mcp/sources.h"

#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/guards/url_check.h"
#include "drav/core/http_client.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/credential_store.h"
#include "settings/session.h"
#include "version.h"

namespace drav::agent::mcp {
using Json = json::Value;
using namespace std::chrono;

namespace {

// One client serves all posts and is never destroyed, so threads still posting at exit can use it.
// Redirects are off, so credentials in the headers are not carried on to an address that was not
// checked.
const core::HttpClient& mcp_http_client() {
  static const core::HttpClient* client = [] {
    core::HttpClientOptions o;
    o.connect_timeout = milliseconds(10'000);
    o.total_timeout = milliseconds(45'000);
    o.follow_redirects = false;
    o.user_agent = "Drav/" + std::string(drav::app::version()) + " (linux) mcp";
    return new core::HttpClient(o);
  }();
  return *client;
}

std::string first_chars(std::string_view s, std::size_t n) { return std::string(core::truncate_chars(s, n)); }

bool visible_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

Error fail_text(std::string_view what) { return Error{"<mcp: " + std::string(what) + ">"}; }

// Requires "result" or "error", so a request from the server that happens to use the same id is
// not taken for the answer. The id may also come back as a string: "2" matches 2.
bool is_answer(const Json& v, int expected_id) {
  if (!v.is_object() || (!v.contains("result") && !v.contains("error"))) return false;
  auto id = v.find("id");
  if (id == v.end()) return false;
  if (id->is_number_integer()) return id->get<std::int64_t>() == expected_id;
  if (id->is_number_unsigned()) return id->get<std::uint64_t>() == static_cast<std::uint64_t>(expected_id);
  if (id->is_string()) return id->get<std::string>() == std::to_string(expected_id);
  return false;
}

// The origin ("scheme://host[:port]", lower-cased) of an address.
std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const auto rest = url.substr(scheme_end + 3);
  const auto end = rest.find_first_of("/?#");
  // The origin ends at the first '/', '?' or '#' after the scheme. The comparison made with it is
  // textual, so a port that is written out differs from one left implicit.
  return core::ascii_lower(url.substr(0, scheme_end + 3 + (end == std::string_view::npos ? rest.size() : end)));
}

}  // namespace

// Returns the refusal text, or nullopt when the address may be used. Callers must run this before
// mcp_http_post, which does not check the address itself.
std::optional<std::string> checked_mcp_url(std::string_view url) {
  const std::string shown = first_chars(url, 120);
  auto verdict = relay::check_http_request_url(url);
  if (std::holds_alternative<std::string>(verdict)) return "<mcp: '" + shown + "' is not a usable https:// endpoint>";
  // Only remote addresses must use https; one that the check reports as not remote may be plain
  // http. The string case has already returned, so std::get cannot throw here.
  if (std::get<relay::UrlVerdict>(verdict).remote && !core::ascii_lower(core::trim(url)).starts_with("https://"))
    return "<mcp: refused '" + shown + "' \xE2\x80\x94 a connector endpoint must be https://>";
  return std::nullopt;
}

// Gathers the "data:" lines of an event, joined by newlines, and tests them when a blank line ends
// it. For expected id 2, an event holding a progress notification is tested, dropped and followed
// by the next, until one with id 2 and a result or error is returned. Lines with other fields are
// skipped.
std::optional<json::FreeValue> event_stream_answer(std::string_view body, int expected_id) {
  std::string data;
  bool has_data = false;
  auto test = [&]() -> std::optional<json::FreeValue> {
    if (!has_data) return std::nullopt;
    auto v = json::parse_value(data);
    data.clear();
    has_data = false;
    if (v && is_answer(*v, expected_id)) return json::FreeValue(std::move(*v));
    return std::nullopt;
  };
  std::size_t pos = 0;
  while (pos < body.size()) {
    std::size_t nl = body.find('\n', pos);
    std::string_view line = body.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? body.size() : nl + 1;
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // A bare "data:" is exactly five characters and still counts, adding an empty line to the
    // event.
    if (line.size() > 4 && line.starts_with("data:")) {
      std::string_view rest = core::trim_start(line.substr(5));
      if (has_data) data += '\n';
      data += rest;
      has_data = true;
    } else if (core::trim(line).empty()) {
      if (auto a = test()) return a;
    }
  }
  // The body may stop without a closing blank line, so the last event gathered is tested as well.
  return test();
}

std::expected<McpPostAnswer, McpHttpFailure> mcp_http_post(const std::string& url,
                                                           const std::optional<std::string>& credential,
                                                           const TextPairs& extra_headers,
                                                           const std::optional<std::string>& session_id,
                                                           const std::string& message, int expected_id,
                                                           steady_clock::time_point start,
                                                           const McpHttpOptions& options) {
  // The budget runs from start, not from this call: with a budget of 30 s and 12 s already used,
  // this request gets 18 s. Refusing when elapsed equals the budget keeps the timeout from ever
  // being zero.
  const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start);
  if (elapsed >= options.budget) return std::unexpected(fail_text("the connector timed out"));
  core::HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.total_timeout = options.budget - elapsed;
  req.follow_redirects = false;
  req.headers = {{"Content-Type", "application/json"},
                 {"Accept", "application/json, text/event-stream"},
                 {"MCP-Protocol-Version", std::string(kHttpProtocol)}};
  platform::SecretString relay_auth;
  if (url.find(kGatewayPath) != std::string::npos) {
    // The relay's token goes to the relay alone, never to an address that merely copies its path.
    if (origin_of(url) != origin_of(relay::relay_base_url())) return std::unexpected(Error{std::string(kGatewayMisuse)});
    auto token = settings::relay_token();
    if (!token || token->empty())
      return std::unexpected(fail_text("sign in to Drav to use this connector (Drav gateway)"));
    relay_auth = platform::SecretString("Bearer " + *token);
    platform::wipe_secret(*token);
    req.headers.emplace_back("Authorization", relay_auth.str());
    // Authorization is taken by the relay's token on this route, so the connector's own credential
    // moves to a separate header.
    if (credential) req.headers.emplace_back("X-Drav-Connector-Key", *credential);
  } else if (credential) {
    req.headers.emplace_back("Authorization", "Bearer " + *credential);
  }
  // These are appended, not merged: an extra header with a name used above is sent as well as it.
  for (const auto& h : extra_headers) req.headers.push_back(h);
  if (session_id) req.headers.emplace_back("Mcp-Session-Id", *session_id);
  req.body = message;
  // The cap is enforced while reading, so an endless body never fills memory.
  std::string body;
  bool capped = false;
  req.on_body = [&](std::string_view piece) {
    // body never grows past max_body, so this subtraction cannot wrap. With a cap of 100 and 90
    // bytes read, a piece of 10 fills the room and already counts as capped; a piece of 9 does
    // not.
    const std::size_t room = options.max_body - body.size();
    if (piece.size() >= room) {
      body.append(piece.substr(0, room));
      capped = true;
      return false;
    }
    body.append(piece);
    return true;
  };
  auto res = mcp_http_client().send(req);
  // Done before any of the returns below, so the credentials copied into the headers are wiped on
  // failure as well as on success.
  for (auto& [name, value] : req.headers) platform::wipe_secret(value);
  // Returning false from on_body shows up as Aborted. That is our own stop rather than a transport
  // fault, so it passes on to the check after the switch.
  if (!res && !(capped && res.error().kind == core::HttpErrorKind::Aborted)) {
    switch (res.error().kind) {
      case core::HttpErrorKind::Timeout: return std::unexpected(fail_text("the connector timed out"));
      case core::HttpErrorKind::Connect:
      case core::HttpErrorKind::Resolve: return std::unexpected(fail_text("could not reach the connector"));
      default: return std::unexpected(fail_text("request failed: " + first_chars(res.error().message, 120)));
    }
  }
  // A capped read carries no response record; what was read is all there is.
  if (!res) return std::unexpected(fail_text("the server answered, but not with MCP JSON-RPC"));
  McpPostAnswer out;
  // The id is sent back in a header on later posts, so one with control or non-ASCII bytes is
  // ignored and a long one is cut to 200 characters.
  if (auto sid = res->header("mcp-session-id"); sid && visible_ascii(*sid))
    out.session_id = first_chars(*sid, 200);
  const long status = res->status;
  // Tested before the notification case, so a refused sign-in is reported even where no answer is
  // expected.
  if (status == 401 || status == 403) return std::unexpected(Unauthorized{});
  // expected_id 0 marks a notification, which has no answer; any other status is then accepted. A
  // 202 likewise returns with answer empty, so callers must check it before use.
  if (expected_id == 0 || status == 202) return out;
  if (status < 200 || status > 299) {
    std::string what = "the server answered HTTP " + std::to_string(status);
    if (status == 405)
      what += " \xE2\x80\x94 it does not take MCP requests by POST; an older SSE-only server answers this way, and Drav "
              "speaks Streamable HTTP";
    return std::unexpected(fail_text(what));
  }
  const std::string text = core::from_utf8_lossy(body);
  std::optional<json::FreeValue> answer;
  auto ct = res->header("content-type");
  if (ct && visible_ascii(*ct) && core::ascii_lower(*ct).find("text/event-stream") != std::string::npos) {
    answer = event_stream_answer(text, expected_id);
  } else if (auto v = json::parse_value(text); v && is_answer(*v, expected_id)) {
    answer = json::FreeValue(std::move(*v));
  }
  if (!answer) return std::unexpected(fail_text("the server answered, but not with MCP JSON-RPC"));
  out.answer = std::move(answer);
  return out;
}

std::expected<json::FreeValue, McpHttpFailure> mcp_http_initialize(const std::string& url,
                                                                   const std::optional<std::string>& credential,
                                                                   const TextPairs& extra_headers,
                                                                   std::string_view method, const Json& params,
                                                                   const McpHttpOptions& options) {
  if (auto refused = checked_mcp_url(url)) return std::unexpected(Error{std::move(*refused)});
  const auto start = steady_clock::now();
  auto init = mcp_http_post(url, credential, extra_headers, std::nullopt, initialize_request(kHttpProtocol), 1, start,
                            options);
  if (!init) return std::unexpected(init.error());
  // The session id is copied from the first reply and sent with both later posts; it stays empty
  // when the server gave none.
  const auto session = init->session_id;
  (void)mcp_http_post(url, credential, extra_headers, session, initialized_notification(), 0, start, options);
  // Id 2 sets this answer apart from that of initialize, which used 1. A failed notification is
  // ignored, so the call is tried whatever became of it, within the time that is left.
  auto call = mcp_http_post(url, credential, extra_headers, session, call_request(method, params), 2, start, options);
  if (!call) return std::unexpected(call.error());
  // A call accepted with 202 carries no answer and gives an empty value rather than an error.
  if (!call->answer) return json::FreeValue();
  auto outcome = answer_outcome(call->answer->get(), 120);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return std::move(*outcome);
}

}  // namespace drav::agent::mcp
