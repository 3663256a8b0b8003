#pragma once
// Whether this machine has any way off itself, and whether that way changed: read without
// allocating, so a waiting retry loop can ask every time.
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "drav/platform/command.h"
#include "drav/platform/dir_watch.h"

namespace drav::platform {

// True when a line of an IPv4 (/proc/net/route: interface first, after a header line) or
// IPv6 (/proc/net/ipv6_route: interface last) routing table names an interface other than "lo".
bool ipv4_table_leaves_loopback(std::string_view table);
bool ipv6_table_leaves_loopback(std::string_view table);

// The two tables of this process's network namespace; a table that cannot be read counts as
// leaving loopback, so an unknown state never stops a caller from trying the network.
bool has_route_beyond_loopback();

// What decides the way to a host: this network namespace's links, addresses and routes (heard
// on a netlink route socket) and the resolver's files (/etc/resolv.conf, /etc/hosts).
class NetworkWatch {
 public:
  // None when this process may not listen to the kernel's route notices.
  static std::optional<NetworkWatch> open();
  // True when anything changed since the watch opened or since the last call that said so;
  // reads the pending notices into a fixed buffer.
  bool changed();
  // Whether wait() hears the resolver files too, so that a caller may sleep on it alone.
  bool can_wait() const { return resolver_watched_; }
  // Sleeps until a route notice or a write in the resolver files' folders comes, `also` (a
  // descriptor, -1 for none) turns readable, or `limit` passes; true when woken before the
  // limit. Whether anything that matters changed is for changed() to say.
  bool wait(std::chrono::milliseconds limit, int also = -1) const;

 private:
  struct Stamp {
    bool present = false;
    struct timespec mtime {};
    ino_t ino = 0;
    off_t size = 0;
    bool operator==(const Stamp&) const;
  };
  static Stamp stamp_of(const char* path);
  NetworkWatch() = default;
  UniqueFd fd_;
  DirWatch files_{true};  // the folders that hold the resolver files (or their targets)
  bool resolver_watched_ = false;
  Stamp resolv_;
  Stamp hosts_;
};

// A numeric IPv4 or IPv6 address and a port, as a socket takes it.
struct SocketAddress {
  sockaddr_storage raw{};
  socklen_t size = 0;
};
std::optional<SocketAddress> numeric_socket_address(std::string_view ip, long port);

// Whether a TCP connection to `to` is accepted within `limit`; closed again at once.
bool tcp_connection_opens(const SocketAddress& to, std::chrono::milliseconds limit);

}  // namespace drav::platform
