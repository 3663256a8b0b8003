/*
 * Vets a web address and reports whether its host is this computer. check_http_request_url tests
 * the scheme, takes the host from url_host and passes it to is_local_host. A local host is not
 * refused here: the verdict only says which kind it is, and the caller decides. The work is on
 * text alone, with no name lookup.
 */
#include "agent/relay_client/guards/url_check.h"

#include <charconv>

#include "drav/core/unicode.h"

namespace drav::relay {
namespace {

// Folds ASCII letters only; other bytes have to be identical.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Four dotted decimal octets, the first 127.
bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  std::size_t at = 0;
  // `<=` lets a trailing dot give one more, empty part, so "127.0.0.1." is refused. "127.1" fails
  // on the count of parts.
  while (at <= host.size()) {
    const std::size_t dot = std::min(host.find('.', at), host.size());
    const std::string_view part = host.substr(at, dot - at);
    if (part.empty() || part.size() > 3) return false;
    unsigned v = 0;
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    // from_chars stops at the first non-digit, so the end pointer is checked to refuse a part like
    // "1a".
    if (ec != std::errc() || p != part.data() + part.size() || v > 255) return false;
    if (parts == 0 && v != 127) return false;
    ++parts;
    at = dot + 1;
    if (dot == host.size()) break;
  }
  return parts == 4;
}

}  // namespace

bool is_local_host(std::string_view host) {
  // Compares exact lower-case text, which url_host supplies. ".localhost" has 10 characters, so a
  // longer host has a name before it.
  return host == "localhost" || host == "0.0.0.0" || host == "::1" ||
         (host.size() > 10 && host.ends_with(".localhost")) || is_loopback_ipv4(host);
}

std::string url_host(std::string_view url) {
  const std::string_view text = core::ascii_trim(url);
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return {};
  std::string_view authority = text.substr(sep + 3);
  // Cutting off the path and query first keeps an "@" in them from being read as the end of the
  // user part.
  authority = authority.substr(0, std::min(authority.find_first_of("/?#"), authority.size()));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host;
  // IPv6 has colons of its own, so the port colon is looked for only without brackets:
  // "[::1]:8080" gives "::1".
  if (authority.starts_with('[') && authority.find(']') != std::string_view::npos)
    host = authority.substr(1, authority.find(']') - 1);
  else
    host = authority.substr(0, std::min(authority.find(':'), authority.size()));
  while (host.ends_with(']')) host.remove_suffix(1);
  return core::ascii_lower(host);
}

std::variant<std::string, UrlVerdict> check_http_request_url(std::string_view url) {
  const std::string_view text = core::ascii_trim(url);
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return std::string("<http_request refused: url must start with http:// or https://>");
  const std::string_view scheme = text.substr(0, sep);
  if (!iequals(scheme, "http") && !iequals(scheme, "https"))
    return "<http_request refused: only http and https are allowed, got '" + std::string(scheme) + "'>";
  const std::string lower = url_host(text);
  if (lower.empty()) return std::string("<http_request refused: url has no host>");
  return UrlVerdict{!is_local_host(lower)};
}

}  // namespace drav::relay
