/*
 * Asks the relay to run a web search or fetch a page and turns whatever comes back into text for
 * the caller. Both entry points encode their argument into a request path and share one helper,
 * which differs between them only by a constant table of names and fallback texts. Failures come
 * back as bracketed text in the same string, so a caller gets no separate error signal.
 */
#include "agent/relay_client/tools/web_tools.h"

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/url_encode.h"

namespace drav::relay {

namespace {

struct WebTool {
  std::string_view name;
  std::string_view member;
  std::string_view empty_text;
  std::string_view sign_in;
  std::string_view limit;
};

constexpr WebTool kSearch{"web_search", "results", "<web_search: no results>",
                          "<web_search unavailable: sign in to Drav to use web search>",
                          "<web_search unavailable: daily web-search limit for your plan reached>"};
constexpr WebTool kFetch{"web_fetch", "text", "<web_fetch: empty response>",
                         "<web_fetch unavailable: sign in to Drav to fetch web pages>",
                         "<web_fetch unavailable: daily web limit for your plan reached>"};

std::string run(const WebTool& tool, const std::string& path) {
  auto answer = relay_request_text(path);
  const std::string unavailable = "<" + std::string(tool.name) + " unavailable: ";
  if (answer) {
    // Only the first line is parsed, less a trailing CR; anything after the first newline is
    // ignored.
    std::string_view first = *answer;
    if (auto nl = first.find('\n'); nl != std::string_view::npos) first = first.substr(0, nl);
    if (first.ends_with('\r')) first.remove_suffix(1);
    const auto j = json::parse_value(first);
    // An empty string in the member is returned as it is; the fallback text covers a missing or
    // non-string member and unreadable JSON.
    if (j && j->is_object())
      if (auto it = j->find(std::string(tool.member)); it != j->end() && it->is_string()) return it->get<std::string>();
    return std::string(tool.empty_text);
  }
  const RelayTextError& err = answer.error();
  if (err.status == 0) return unavailable + "cannot reach the Drav relay>";
  // The relay's own message wins over the fixed texts: a 429 with message "Try later" gives
  // "<web_search unavailable: Try later>", while a blank one falls through to the limit text.
  const auto j = json::parse_value(err.text);
  if (j && j->is_object())
    if (auto it = j->find("message"); it != j->end() && it->is_string()) {
      const std::string& message = it->get_ref<const std::string&>();
      if (!core::trim(message).empty()) return unavailable + message + ">";
    }
  if (err.status == 401 || err.status == 403) return std::string(tool.sign_in);
  if (err.status == 429) return std::string(tool.limit);
  return unavailable + "relay returned HTTP " + std::to_string(err.status) + ">";
}

}  // namespace

std::string percent_encode_query(std::string_view text) { return core::percent_encode(text, true); }
std::string percent_encode_url(std::string_view text) { return core::percent_encode(text); }

std::string tool_web_search(std::string_view query) {
  return run(kSearch, "/v1/web_search?q=" + percent_encode_query(query));
}

// The whole address is encoded, so a "&" in it becomes "%26" and stays inside the url parameter.
std::string tool_web_fetch(std::string_view url) { return run(kFetch, "/v1/web_fetch?url=" + percent_encode_url(url)); }

}  // namespace drav::relay
