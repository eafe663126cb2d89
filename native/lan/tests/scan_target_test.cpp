/*
 * Checks how typed scan targets expand into IPv4 address lists, or are refused with an exact
 * message. The table compares count, first and last address for accepted forms, which would not
 * reveal a gap or a swap in the middle. The second test therefore walks one whole subnet address
 * by address.
 */
#include "lan/scan_target.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "common/text.h"

namespace lumeno::lan {
namespace {

const char* const kAsk =
    "enter an IP address (192.168.50.23), a CIDR subnet (192.168.50.0/24) or a range "
    "(192.168.50.1-254)";
const char* const kTooLarge = "subnet too large — /22 (1024 addresses) is the maximum";

// A non-empty error selects the refusal check, and the count and addresses of that row are then
// not looked at.
struct Case {
  std::string target;
  std::size_t count;  // when error is empty
  std::string first;  // first address
  std::string last;   // last address
  std::string error;  // the exact message when refused
};

// Trimming comes first, so a target of blanks reaches the expansion as empty text and gives the
// same error as "".
std::vector<std::string> expand(const std::string& target) {
  return expandScanTarget(trimSpace(target));
}

TEST(ExpandScanTarget, Table) {
  const Case cases[] = {
      {"192.168.1.7", 1, "192.168.1.7", "192.168.1.7", ""},
      {"  192.168.1.7 \t", 1, "192.168.1.7", "192.168.1.7", ""},
      {"::ffff:192.168.1.7", 1, "192.168.1.7", "192.168.1.7", ""},
      {"192.168.1.0/24", 254, "192.168.1.1", "192.168.1.254", ""},
      {"192.168.1.77/24", 254, "192.168.1.1", "192.168.1.254", ""},
      {"10.0.0.0/22", 1022, "10.0.0.1", "10.0.3.254", ""},
      {"10.0.2.9/22", 1022, "10.0.0.1", "10.0.3.254", ""},
      {"192.168.1.8/31", 2, "192.168.1.8", "192.168.1.9", ""},
      {"192.168.1.9/31", 2, "192.168.1.8", "192.168.1.9", ""},
      {"192.168.1.8/32", 1, "192.168.1.8", "192.168.1.8", ""},
      {"192.168.1.8/30", 2, "192.168.1.9", "192.168.1.10", ""},
      {"::ffff:10.1.1.0/120", 254, "10.1.1.1", "10.1.1.254", ""},
      {"192.168.1.250 - 255", 6, "192.168.1.250", "192.168.1.255", ""},
      {"192.168.50.0-255", 256, "192.168.50.0", "192.168.50.255", ""},
      {"192.168.50.1-254", 254, "192.168.50.1", "192.168.50.254", ""},
      {"192.168.1.5-5", 1, "192.168.1.5", "192.168.1.5", ""},
      {"", 0, "", "", "empty scan target"},
      {"   ", 0, "", "", "empty scan target"},
      {"fe80::1", 0, "", "", kAsk},
      {"appliance.local", 0, "", "", kAsk},
      {"192.168.1", 0, "", "", kAsk},
      {"192.168.1.10-5", 0, "", "", "invalid range \"192.168.1.10-5\""},
      {"192.168.1.300-310", 0, "", "", "invalid range \"192.168.1.300-310\""},
      {"192.168.1.250-256", 0, "", "", "invalid range \"192.168.1.250-256\""},
      {"192.168.1.a-5", 0, "", "", "invalid range \"192.168.1.a-5\""},
      {"1-5", 0, "", "", "invalid range \"1-5\""},
      {"192.168-1.5", 0, "", "", "invalid range \"192.168-1.5\""},
      {"10.0.0.0/21", 0, "", "", kTooLarge},
      {"0.0.0.0/0", 0, "", "", kTooLarge},
      {"fe80::/64", 0, "", "", "only IPv4 subnets are supported"},
      {"10.0.0.0/33", 0, "", "", "invalid CIDR \"10.0.0.0/33\": invalid CIDR address: 10.0.0.0/33"},
      {"10.0.0/24", 0, "", "", "invalid CIDR \"10.0.0/24\": invalid CIDR address: 10.0.0/24"},
      {"10.0.0.0/", 0, "", "", "invalid CIDR \"10.0.0.0/\": invalid CIDR address: 10.0.0.0/"},
      {"10.0.0.0/-1", 0, "", "", "invalid CIDR \"10.0.0.0/-1\": invalid CIDR address: 10.0.0.0/-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("target \"" + c.target + "\"");
    if (!c.error.empty()) {
      try {
        expand(c.target);
        // Reached only when nothing was thrown; it records the failure and lets the remaining rows
        // run.
        ADD_FAILURE() << "accepted";
      } catch (const ScanTargetError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
      continue;
    }
    auto addresses = expand(c.target);
    // Must be an ASSERT, since front() and back() below are undefined on an empty vector.
    ASSERT_EQ(addresses.size(), c.count);
    EXPECT_EQ(addresses.front(), c.first);
    EXPECT_EQ(addresses.back(), c.last);
  }
}

TEST(ExpandScanTarget, SubnetIsAscendingAndContiguous) {
  auto addresses = expand("172.16.4.0/23");
  ASSERT_EQ(addresses.size(), 510u);
  EXPECT_EQ(addresses[254], "172.16.4.255");
  EXPECT_EQ(addresses[255], "172.16.5.0");
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    in_addr a{};
    ASSERT_EQ(inet_pton(AF_INET, addresses[i].c_str(), &a), 1) << addresses[i];
    // Host byte order makes the next address exactly one more, even across an octet boundary.
    std::uint32_t value = ntohl(a.s_addr);
    if (i > 0) {
      EXPECT_EQ(value, previous + 1) << addresses[i];
    }
    previous = value;
  }
}

}  // namespace
}  // namespace lumeno::lan
