#include "drav/platform/net_routes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace drav::platform {
namespace {

// Tables as the kernel prints them: a network namespace with nothing but loopback, and a
// machine on a network.
constexpr const char* kV4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT            \n";
constexpr const char* kV4Eth =
    "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0                                  \n";
constexpr const char* kV6Lo =
    "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000000 00000002 00000000 80200001       lo\n";
constexpr const char* kV6Wlan =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001    wlan0\n";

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
  const int rc4 = std::system("ip -4 route show 2>/dev/null | grep -v ' dev lo ' | grep -q .");
  const int rc6 = std::system("ip -6 route show 2>/dev/null | grep -v ' dev lo ' | grep -q .");
  ASSERT_EQ(std::system("command -v ip >/dev/null"), 0) << "ip (iproute2) missing: scripts/install-deps";
  EXPECT_EQ(has_route_beyond_loopback(), rc4 == 0 || rc6 == 0);
}

}  // namespace
}  // namespace drav::platform
