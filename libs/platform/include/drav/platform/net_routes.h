#pragma once
// Whether this machine has any way off itself: a route through an interface other than
// loopback. Read without allocating, so a waiting retry loop can ask it every time.
#include <string_view>

namespace drav::platform {

// True when a line of an IPv4 (/proc/net/route: interface first, after a header line) or
// IPv6 (/proc/net/ipv6_route: interface last) routing table names an interface other than "lo".
bool ipv4_table_leaves_loopback(std::string_view table);
bool ipv6_table_leaves_loopback(std::string_view table);

// The two tables of this process's network namespace; a table that cannot be read counts as
// leaving loopback, so an unknown state never stops a caller from trying the network.
bool has_route_beyond_loopback();

}  // namespace drav::platform
