/*
 * Checks the choice of interfaces for multicast DNS from two sides. A hand-made list pins the
 * filtering rules without depending on the host, while a live listing checks index order and the
 * loopback address on the machine running the test, which therefore needs a loopback interface
 * carrying 127.0.0.1.
 */
#include "lan/mdns_interfaces.h"

#include <gtest/gtest.h>
#include <net/if.h>

namespace lumeno::lan {
namespace {

asio::ip::address ip(const char* text) { return asio::ip::make_address(text); }

TEST(SelectMdnsInterfaces, KeepsUpMulticastNonLoopbackWithTheFirstIPv4) {
  const unsigned usable = IFF_UP | IFF_MULTICAST;
  // Each rejected row fails for its own reason: lo is loopback, down0 lacks IFF_UP, tun0 lacks
  // IFF_MULTICAST, v6only has only IPv6 and bare has no address.
  std::vector<InterfaceInfo> interfaces = {
      {"lo", 1, usable | IFF_LOOPBACK, {ip("127.0.0.1")}},
      {"eth0", 2, usable, {ip("fe80::1"), ip("192.168.1.10"), ip("192.168.1.11")}},
      {"down0", 3, IFF_MULTICAST, {ip("10.0.0.1")}},
      {"tun0", 4, IFF_UP, {ip("10.8.0.2")}},
      {"v6only", 5, usable, {ip("fe80::2")}},
      {"mapped", 6, usable, {ip("::ffff:172.16.0.4")}},
      {"bare", 7, usable, {}},
      {"wlan0", 8, usable, {ip("10.1.2.3")}},
  };
  auto selected = selectMdnsInterfaces(interfaces);
  ASSERT_EQ(selected.size(), 3u);
  EXPECT_EQ(selected[0].name, "eth0");
  EXPECT_EQ(selected[0].address.to_string(), "192.168.1.10");
  EXPECT_EQ(selected[1].name, "mapped");
  // An IPv4-mapped IPv6 address counts as IPv4 and comes back in plain dotted form.
  EXPECT_EQ(selected[1].address.to_string(), "172.16.0.4");
  EXPECT_EQ(selected[2].name, "wlan0");
  EXPECT_EQ(selected[2].index, 8u);
}

TEST(ListInterfaces, FindsLoopbackInIndexOrder) {
  auto interfaces = listInterfaces();
  ASSERT_FALSE(interfaces.empty());
  for (std::size_t i = 1; i < interfaces.size(); ++i)
    EXPECT_LT(interfaces[i - 1].index, interfaces[i].index);
  bool sawLoopback = false;
  for (const auto& info : interfaces) {
    if ((info.flags & IFF_LOOPBACK) == 0) continue;
    sawLoopback = true;
    bool hasV4 = false;
    for (const auto& a : info.addresses) hasV4 = hasV4 || a == ip("127.0.0.1");
    EXPECT_TRUE(hasV4);
  }
  EXPECT_TRUE(sawLoopback);
}

}  // namespace
}  // namespace lumeno::lan
