/*
 * Sends one HTTP request for the agent and turns the answer, or the failure, into one text result.
 * The method is normalised and checked first, then the request goes through a shared client, and
 * failures come back as bracketed messages. Any HTTP status, 404 and 500 included, counts as an
 * answer.
 */
#include "agent/relay_client/tools/http_tool.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/jobs.h"
#include "drav/core/http_client.h"
#include "drav/core/utf8.h"

namespace drav::relay {
namespace {

// RFC 9110 token characters.
bool is_tchar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Lets a content type into the status line only as tab or printable ASCII; otherwise the result
// shows the status alone.
bool printable_type(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); });
}

}  // namespace

// Built on the first call and then shared; C++ makes that first initialisation thread-safe.
const core::HttpClient& http_tool_client() {
  static const core::HttpClient client([] {
    core::HttpClientOptions o;
    o.connect_timeout = std::chrono::seconds(10);
    o.follow_redirects = false;
    o.user_agent = std::string("Drav/") + DRAV_VERSION + " (linux) agent-http_request";
    return o;
  }());
  return client;
}

std::string http_request_tool(const std::string& url, const std::string& method, const nlohmann::ordered_json& headers,
                              const std::optional<std::string>& body, std::uint64_t timeout_ms) {
  std::string verb = method;
  for (char& c : verb)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The token check keeps spaces and line ends out of the request line; an empty method is refused
  // too.
  if (verb.empty() || !std::all_of(verb.begin(), verb.end(), is_tchar))
    return "<http_request refused: bad method '" + method + "'>";
  core::HttpRequest req;
  req.method = std::move(verb);
  req.url = url;
  // A timeout of 0 becomes 100 ms and 600,000 becomes 120,000.
  req.total_timeout = std::chrono::milliseconds(std::clamp<std::uint64_t>(timeout_ms, 100, 120'000));
  req.follow_redirects = false;
  // Header values that are not strings are dropped without a message.
  if (headers.is_object())
    for (const auto& [name, value] : headers.items())
      if (value.is_string()) req.headers.emplace_back(name, value.get<std::string>());
  if (body) req.body = *body;
  auto res = http_tool_client().send(req);
  if (!res) {
    const auto kind = res.error().kind;
    if (kind == core::HttpErrorKind::Timeout) return "<http_request timed out: " + res.error().message + ">";
    if (kind == core::HttpErrorKind::Connect)
      return "<http_request could not connect (is the server actually listening?): " + res.error().message + ">" +
             dead_job_notice().value_or("");
    return "<http_request failed: " + res.error().message + ">";
  }
  std::string out = "HTTP " + std::to_string(res->status);
  if (auto type = res->header("content-type"); type && printable_type(*type)) out += "  content-type: " + std::string(*type);
  out += "\n";
  // Invalid UTF-8 is replaced before the cut, so the truncation works on whole characters.
  const std::string text = core::from_utf8_lossy(res->body);
  const std::string_view cut = core::truncate_chars(text, kHttpBodyChars);
  out.append(cut);
  if (cut.size() < text.size()) out += "\n\xE2\x80\xA6[body truncated at 24KB]";
  return out;
}

}  // namespace drav::relay
