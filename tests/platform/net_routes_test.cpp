/*
 * Checks the route table readers, the watch for network changes and the TCP connection probe. The
 * readers get literal tables and are then compared with the ip tool on the running machine. The
 * watch tests fork a child that moves into namespaces of its own, so raising loopback or rewriting
 * a resolver file does not touch the machine. A failed gtest check in the child would not reach
 * the parent, so the child reports through its exit code, with a number for each step that the
 * parent's message explains.
 */
#include "drav/platform/net_routes.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace drav::platform {
namespace {

// Tables as the kernel prints them: a network namespace with nothing but loopback, and a
// machine on a network.
constexpr const char* kV4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT            \n";
// A default route, with destination and mask both zero. The interface is the first column here.
constexpr const char* kV4Eth =
    "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0                                  \n";
// The IPv6 table has no header line, and the interface is the last column, padded with blanks on
// the left.
constexpr const char* kV6Lo =
    "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000000 00000002 00000000 80200001       lo\n";
constexpr const char* kV6Wlan =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001    wlan0\n";

// One row on an interface other than lo is enough for true, wherever it stands; an empty table
// gives false.
TEST(NetRoutes, TablesReadTheirInterfaceColumn) {
  struct Case {
    std::string table;
    bool v6;
    bool leaves;
  };
  const Case cases[] = {
      {"", false, false},
      {kV4Header, false, false},  // the header's "Iface" is no interface
      {std::string(kV4Header) + kV4Eth, false, true},
      {std::string(kV4Header) + "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n", false, false},
      {std::string(kV4Header) + std::string(kV4Eth).substr(0, std::string_view(kV4Eth).size() - 1), false, true},  // no last line end
      {"", true, false},
      {kV6Lo, true, false},
      {std::string(kV6Lo) + kV6Wlan, true, true},
      {std::string(kV6Wlan).substr(0, std::string_view(kV6Wlan).size() - 1), true, true},
  };
  for (const auto& c : cases) {
    const bool got = c.v6 ? ipv6_table_leaves_loopback(c.table) : ipv4_table_leaves_loopback(c.table);
    EXPECT_EQ(got, c.leaves) << (c.v6 ? "v6: " : "v4: ") << c.table;
  }
}

// This machine's own tables against what `ip route` (an independent reader) says.
TEST(NetRoutes, MachineTablesAgreeWithIp) {
  // The second grep succeeds if a line is left once the loopback routes are dropped, so 0 means
  // there is a route beyond loopback.
  const int rc4 = std::system("ip -4 route show 2>/dev/null | grep -v ' dev lo ' | grep -q .");
  const int rc6 = std::system("ip -6 route show 2>/dev/null | grep -v ' dev lo ' | grep -q .");
  // Without ip both pipelines would fail and look like a machine with no routes, so this has to
  // stop the test before the comparison.
  ASSERT_EQ(std::system("command -v ip >/dev/null"), 0) << "ip (iproute2) missing: scripts/install-deps";
  EXPECT_EQ(has_route_beyond_loopback(), rc4 == 0 || rc6 == 0);
}

// Brings loopback up in this process's network namespace.
bool raise_loopback() {
  // Nothing is sent on this socket; the interface ioctls just need one to act on.
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::strcpy(ifr.ifr_name, "lo");
  // Reads the present flags first, so that setting IFF_UP below leaves the others as they were.
  if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) return false;
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
  const bool up = ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  ::close(s);
  return up;
}

// In a network namespace of its own (a forked child, which has one thread), the watch stays
// quiet until loopback is brought up, hears that once, and is quiet again.
TEST(NetRoutes, WatchHearsALinkComingUp) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The new user namespace is what lets an ordinary user create the network namespace. The child
    // leaves through _exit so that it does not run the parent's exit handlers or flush its
    // buffered output a second time.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::_exit(10);
    // Opened after unshare, so that it listens in the new namespace and not in the machine's.
    auto watch = NetworkWatch::open();
    if (!watch) ::_exit(11);
    if (watch->changed()) ::_exit(12);
    if (!raise_loopback()) ::_exit(13);
    ::usleep(100'000);
    if (!watch->changed()) ::_exit(15);
    // The call before must have read all that was waiting, or one link change would be reported
    // twice.
    if (watch->changed()) ::_exit(16);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Code 10 has its own message because it tells of the machine's limits and not of the watch.
  EXPECT_NE(WEXITSTATUS(status), 10) << "this machine refuses a user and network namespace";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "11 no watch, 12 a change before any, 13 loopback not raised, "
                                       "15 the link unheard, 16 heard twice";
}

// The watch's sleep, in namespaces of its own (a forked child) with a scratch folder mounted
// over /etc: quiet while nothing changes, woken at once by a route notice or a rewritten
// resolver file, and quiet again once changed() has read what woke it, so a caller that sleeps
// on it again does not spin.
TEST(NetRoutes, WatchSleepsUntilALinkOrAResolverFileChanges) {
  std::string scratch = (std::filesystem::temp_directory_path() / "drav-etc-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so scratch holds the real path from here
  // on.
  ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
  // The child will see this folder as /etc, so both resolver files must exist in it before the
  // mount.
  std::ofstream(std::string(scratch) + "/hosts") << "127.0.0.1 localhost\n";
  std::ofstream(std::string(scratch) + "/resolv.conf") << "nameserver 127.0.0.53\n";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    using std::chrono::milliseconds;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) ::_exit(10);
    // Making all mounts private comes first, so that mount changes do not pass between this
    // namespace and the machine's.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(scratch.c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0)
      ::_exit(10);
    auto watch = NetworkWatch::open();
    if (!watch || !watch->can_wait()) ::_exit(11);
    auto woke_within = [&](milliseconds limit) {
      const auto t0 = std::chrono::steady_clock::now();
      const bool woke = watch->wait(limit);
      // -1 stands for a wait that ran out; a steady clock cannot give a negative time, so it does
      // not clash with a real wake.
      return woke ? std::chrono::steady_clock::now() - t0 : milliseconds(-1);
    };
    if (woke_within(milliseconds(300)) != milliseconds(-1)) ::_exit(12);
    // Writes to the scratch folder through the mount. The temporary stream closes at the end of
    // the statement, so the line is in the file before the wait begins.
    std::ofstream("/etc/hosts", std::ios::app) << "10.0.0.9 relay.example.net\n";
    const auto after_file = woke_within(milliseconds(5000));
    // The wait may last 5 seconds, but waking later than 1 second fails, so a watch that returns
    // only at its limit does not pass.
    if (after_file < milliseconds(0) || after_file > milliseconds(1000)) ::_exit(13);
    // Also reads what woke the watch; without this call the quiet check below could wake on the
    // same change.
    if (!watch->changed()) ::_exit(14);
    if (woke_within(milliseconds(300)) != milliseconds(-1)) ::_exit(15);
    // Loopback starts down in a new network namespace, so raising it is a real change.
    if (!raise_loopback()) ::_exit(16);
    const auto after_link = woke_within(milliseconds(5000));
    if (after_link < milliseconds(0) || after_link > milliseconds(1000)) ::_exit(17);
    if (!watch->changed()) ::_exit(18);
    if (woke_within(milliseconds(300)) != milliseconds(-1)) ::_exit(19);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::error_code ec;
  // Done before the checks below, so the folder goes even when they fail; with ec, a failed
  // removal does not throw.
  std::filesystem::remove_all(scratch, ec);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 10) << "this machine refuses a user, network and mount namespace";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "11 no watch or no folder watch, 12 woken with nothing changed, 13 the file "
                                       "unheard, 14 the file not seen as a change, 15 woken again by the file, 16 "
                                       "loopback not raised, 17 the link unheard, 18 the link not seen as a change, "
                                       "19 woken again by the link";
}

TEST(NetRoutes, ConnectionOpensOnlyWhereSomethingListens) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes connections into the backlog, so the probe succeeds although nothing
  // calls accept.
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  // The bind asked for port 0, which lets the kernel pick a free one, and getsockname then filled
  // in its choice.
  const long open_port = ntohs(addr.sin_port);
  const int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // addr still holds the listener's port, and binding to that again would fail. The socket is
  // bound only to learn a free port and then closed, so nothing listens there.
  addr.sin_port = 0;
  ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  len = sizeof addr;
  ::getsockname(closed, reinterpret_cast<sockaddr*>(&addr), &len);
  const long closed_port = ntohs(addr.sin_port);
  ::close(closed);

  const auto to_open = numeric_socket_address("127.0.0.1", open_port);
  ASSERT_TRUE(to_open);
  EXPECT_TRUE(tcp_connection_opens(*to_open, std::chrono::seconds(2)));
  const auto to_closed = numeric_socket_address("127.0.0.1", closed_port);
  ASSERT_TRUE(to_closed);
  EXPECT_FALSE(tcp_connection_opens(*to_closed, std::chrono::seconds(2)));
  ::close(listener);

  EXPECT_TRUE(numeric_socket_address("::1", 443));
  // Host names and the empty string are refused because nothing is looked up, and the ports 0 and
  // 65536 lie just outside the valid range of 1 to 65535.
  for (const auto& [ip, port] : {std::pair<const char*, long>{"", 80}, {"relay.example.net", 80}, {"127.0.0.1", 0},
                                 {"127.0.0.1", 65536}}) {
    EXPECT_FALSE(numeric_socket_address(ip, port)) << ip << ":" << port;
  }
}

}  // namespace
}  // namespace drav::platform
