#pragma once
// The test every agent-made web address passes: http or https with a host, and whether that
// host is this computer.
#include <string>
#include <string_view>
#include <variant>

namespace drav::relay {

struct UrlVerdict {
  bool remote = true;
};
// A refusal text, or the verdict.
std::variant<std::string, UrlVerdict> check_http_request_url(std::string_view url);
// Only the names of this computer and the IPv4 loopback block count as local.
bool is_local_host(std::string_view host);
// The host of an address, lower-cased, without user, port or IPv6 brackets; empty when there is
// no "://" or no host.
std::string url_host(std::string_view url);

}  // namespace drav::relay
