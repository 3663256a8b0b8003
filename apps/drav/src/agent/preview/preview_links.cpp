/*
 * Scans command output for http and https addresses and returns the last one that the URL check
 * accepts as not remote. Escape sequences are stripped first, so colour codes cannot split an
 * address.
 */
#include "agent/preview/preview_links.h"

#include <cstring>

#include "agent/relay_client/guards/url_check.h"
#include "drav/shell/ansi.h"

namespace drav::agent {
namespace {

bool ends_address(unsigned char c) {
  switch (c) {
    case '\t': case '\n': case '\f': case '\r': case ' ': case '"': case '\'':
    case ')': case ',': case ';': case '>': case ']': case '`':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> find_preview_links(std::string_view output) {
  // Most output has no address at all: skip the escape stripping then.
  if (output.find("http") == std::string_view::npos) return std::nullopt;
  const std::string text = shell::strip_ansi(output);
  std::optional<std::string> found;
  std::size_t i = 0;
  while (i + 8 <= text.size()) {
    std::size_t scheme = 0;
    if (text.compare(i, 7, "http://") == 0) scheme = 7;
    else if (text.compare(i, 8, "https://") == 0) scheme = 8;
    if (scheme == 0) {
      ++i;
      continue;
    }
    std::size_t end = i + scheme;
    bool placeholder = false;
    while (end < text.size() && !ends_address(static_cast<unsigned char>(text[end]))) {
      const char c = text[end];
      if (c == '$' || c == '{' || c == '}') placeholder = true;
      ++end;
    }
    std::size_t keep = end;
    while (keep > i + scheme && std::strchr("!.?", text[keep - 1])) --keep;
    if (keep > i + scheme && !placeholder && text[keep - 1] != ':') {
      std::string candidate = text.substr(i, keep - i);
      auto verdict = relay::check_http_request_url(candidate);
      if (auto* v = std::get_if<relay::UrlVerdict>(&verdict); v && !v->remote) found = std::move(candidate);
    }
    // Resuming at the end of the whole run means a second address embedded in this one, say in its
    // query, is not considered separately.
    i = end;
  }
  return found;
}

}  // namespace drav::agent
