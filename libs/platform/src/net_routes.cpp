#include "drav/platform/net_routes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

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

bool has_route_beyond_loopback() {
  const int v4 = file_leaves("/proc/net/route", false, true);
  if (v4 != 0) return true;
  const int v6 = file_leaves("/proc/net/ipv6_route", true, false);
  // A kernel without IPv6 has no such file: the IPv4 table, read above, speaks alone then.
  return v6 == 1;
}

}  // namespace drav::platform
