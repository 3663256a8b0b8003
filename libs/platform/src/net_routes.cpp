#include "drav/platform/net_routes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace drav::platform {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view first_field(std::string_view line) {
  std::size_t b = 0;
  while (b < line.size() && is_blank(line[b])) ++b;
  std::size_t e = b;
  while (e < line.size() && !is_blank(line[e])) ++e;
  return line.substr(b, e - b);
}

std::string_view last_field(std::string_view line) {
  std::size_t e = line.size();
  while (e > 0 && is_blank(line[e - 1])) --e;
  std::size_t b = e;
  while (b > 0 && !is_blank(line[b - 1])) --b;
  return line.substr(b, e - b);
}

bool line_leaves(std::string_view line, bool iface_last) {
  const std::string_view iface = iface_last ? last_field(line) : first_field(line);
  return !iface.empty() && iface != "lo";
}

// Line by line through a fixed buffer; a line longer than it is judged by its start
// (IPv4) or dropped (IPv6: its interface is past the buffer), which no kernel table has.
struct LineScan {
  bool iface_last;
  bool skip_first;
  char line[512];
  std::size_t len = 0;
  bool overflow = false;
  bool found = false;

  void end_line() {
    if (skip_first) {
      skip_first = false;
    } else if (!(overflow && iface_last) && line_leaves({line, len}, iface_last)) {
      found = true;
    }
    len = 0;
    overflow = false;
  }

  void feed(std::string_view text) {
    for (char c : text) {
      if (c == '\n') {
        end_line();
        if (found) return;
      } else if (len < sizeof line) {
        line[len++] = c;
      } else {
        overflow = true;
      }
    }
  }

  bool finish() {
    if (len > 0) end_line();
    return found;
  }
};

bool table_leaves(std::string_view table, bool iface_last, bool header) {
  LineScan scan{iface_last, header, {}};
  scan.feed(table);
  return scan.finish();
}

// -1 when the file cannot be read.
int file_leaves(const char* path, bool iface_last, bool header) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  LineScan scan{iface_last, header, {}};
  char buf[4096];
  int verdict = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      verdict = -1;
      break;
    }
    if (got == 0) break;
    scan.feed({buf, static_cast<std::size_t>(got)});
    if (scan.found) break;
  }
  ::close(fd);
  if (verdict < 0) return -1;
  return scan.finish() ? 1 : 0;
}

}  // namespace

bool ipv4_table_leaves_loopback(std::string_view table) { return table_leaves(table, false, true); }

bool ipv6_table_leaves_loopback(std::string_view table) { return table_leaves(table, true, false); }

namespace {

constexpr const char* kResolv = "/etc/resolv.conf";
constexpr const char* kHosts = "/etc/hosts";

// The folders whose entries decide the resolver files: their own, and where a link of theirs
// leads (a resolver daemon rewrites its file under /run). A folder watch sees a file replaced
// by a rename as well as one written in place.
bool watch_resolver_folders(DirWatch& files) {
  if (!files.watch("/etc")) return false;
  for (const char* file : {kResolv, kHosts}) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(file, ec);
    // One that cannot be watched leaves the link's changes to the next wake.
    if (!ec) (void)files.watch(real.parent_path());
  }
  return true;
}

}  // namespace

bool has_route_beyond_loopback() {
  const int v4 = file_leaves("/proc/net/route", false, true);
  if (v4 != 0) return true;
  const int v6 = file_leaves("/proc/net/ipv6_route", true, false);
  // A kernel without IPv6 has no such file: the IPv4 table, read above, speaks alone then.
  return v6 == 1;
}

bool NetworkWatch::Stamp::operator==(const Stamp& o) const {
  return present == o.present && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && ino == o.ino &&
         size == o.size;
}

NetworkWatch::Stamp NetworkWatch::stamp_of(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return {};
  return {true, st.st_mtim, st.st_ino, st.st_size};
}

std::optional<NetworkWatch> NetworkWatch::open() {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (!fd) return std::nullopt;
  sockaddr_nl addr{};
  addr.nl_family = AF_NETLINK;
  addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return std::nullopt;
  NetworkWatch w;
  w.fd_ = std::move(fd);
  w.resolv_ = stamp_of(kResolv);
  w.hosts_ = stamp_of(kHosts);
  w.resolver_watched_ = watch_resolver_folders(w.files_);
  return w;
}

bool NetworkWatch::changed() {
  bool any = false;
  char buf[8192];
  for (;;) {
    const ssize_t got = ::recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (got > 0) {
      any = true;
      continue;
    }
    // ENOBUFS: more notices came than the socket holds, which is a change all the same.
    if (got < 0 && errno == ENOBUFS) {
      any = true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  (void)files_.take_changes();  // what woke a wait; the stamps below say whether it matters
  const Stamp resolv = stamp_of(kResolv);
  const Stamp hosts = stamp_of(kHosts);
  if (!(resolv == resolv_) || !(hosts == hosts_)) any = true;
  resolv_ = resolv;
  hosts_ = hosts;
  return any;
}

bool NetworkWatch::wait(std::chrono::milliseconds limit, int also) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::array<pollfd, 3> fds{{{fd_.get(), POLLIN, 0}, {files_.fd(), POLLIN, 0}, {also, POLLIN, 0}}};
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    if (ready > 0) return true;
    if (ready == 0 || errno == EINTR) continue;
    // Descriptors that cannot be polled are slept past rather than spun on.
    ::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
  }
}

std::optional<SocketAddress> numeric_socket_address(std::string_view ip, long port) {
  if (port <= 0 || port > 65535 || ip.empty() || ip.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  char text[INET6_ADDRSTRLEN] = {};
  std::memcpy(text, ip.data(), ip.size());
  SocketAddress out;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out.raw);
  if (::inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    out.size = sizeof(sockaddr_in);
    return out;
  }
  out.raw = {};
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.raw);
  if (::inet_pton(AF_INET6, text, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    out.size = sizeof(sockaddr_in6);
    return out;
  }
  return std::nullopt;
}

bool tcp_connection_opens(const SocketAddress& to, std::chrono::milliseconds limit) {
  UniqueFd fd(::socket(to.raw.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return false;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to.raw), to.size) == 0) return true;
  if (errno != EINPROGRESS) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd.get(), POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
    return err == 0;
  }
}

}  // namespace drav::platform
