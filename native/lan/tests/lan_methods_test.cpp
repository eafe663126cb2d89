/*
 * Tests the LAN methods through the method table, calling them by name with JSON arguments. Each
 * test builds its own Bound, which holds the brand, shell, context and table together. Bad targets
 * must surface as MethodError with the scan's own text, and the last test runs real HTTP probes
 * against loopback servers and then reads the log.
 */
#include "lan/lan_methods.h"

#include <gtest/gtest.h>

#include "diag/log_ring.h"
#include "lan/tests/loopback_servers.h"

namespace lumeno {
namespace {

class NullShell : public ShellPort {
 public:
  void emitEvent(const std::string&, const Json&) override {}
  std::string openUrl(const std::string&) override { return {}; }
  void shellLog(const std::string&) override {}
  void quit() override {}
};

struct Bound {
  Brand brand;
  NullShell shell;
  // Built from brand and shell, so it must stay declared after them: members are initialised in
  // declaration order.
  ServiceContext context{brand, shell, [] { return BrowserBrand{}; }};
  MethodTable table;

  Bound() {
    brand.slug = "testbrand";
    bindLanMethods(table, context);
  }
  // The name must be a bound one, because the result of find is dereferenced directly.
  Json call(const std::string& name, const Json& args) { return (*table.find(name))(args); }
};

TEST(LanMethods, BothAreBound) {
  Bound bound;
  EXPECT_NE(bound.table.find("DiscoverLocalDevices"), nullptr);
  EXPECT_NE(bound.table.find("ScanSubnet"), nullptr);
}

TEST(LanMethods, ScanSubnetRejectsWithTheTargetMessage) {
  Bound bound;
  // fe80::/64 parses but is not IPv4-mapped, the blanks are trimmed to nothing, and a /21 has 11
  // host bits, one more than allowed.
  struct Case {
    Json args;
    std::string want;
  } cases[] = {
      {Json::array({"fe80::/64", 100}), "only IPv4 subnets are supported"},
      {Json::array({"  ", 100}), "empty scan target"},
      {Json::array({"10.0.0.0/21", 100}), "subnet too large — /22 (1024 addresses) is the maximum"},
  };
  for (const auto& c : cases) {
    try {
      bound.call("ScanSubnet", c.args);
      ADD_FAILURE() << c.args.dump();
    } catch (const MethodError& e) {
      EXPECT_EQ(std::string(e.what()), c.want);
    }
  }
}

// The real port 80 of loopback addresses; needs the right to bind it (root in CI). Time-outs are
// generous: answering hosts reply at once, refused ones fail at once.
TEST(LanMethods, ScanSubnetFindsAnApplianceOnPort80AndLogs) {
  lan::testing::LoopbackServers servers;
  // Must come before serve, which would otherwise let the system pick a port.
  servers.usePort(80);
  if (!servers.serve("127.0.0.2", {405, "{\"detail\":\"x\"}", ""})) {
    GTEST_SKIP() << "cannot bind 127.0.0.2:80 (needs root or CAP_NET_BIND_SERVICE)";
  }
  Bound bound;
  Json found = bound.call("ScanSubnet", Json::array({" 127.0.0.2-3 ", 3000}));
  EXPECT_EQ(found, Json::parse(R"([{"name":"Appliance at 127.0.0.2","host":"127.0.0.2","port":80,
                                    "addresses":["127.0.0.2"],"txt":{"probe":"http"}}])"));
  auto requests = servers.waitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "testbrand-SubnetScan");

  // A scan that finds nothing returns JSON null, not an empty array.
  EXPECT_TRUE(bound.call("ScanSubnet", Json::array({"127.0.0.3", 300})).is_null());

  std::string log = goLogText();
  EXPECT_NE(log.find("INFO | subnet scan:  127.0.0.2-3  → 2 host(s)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO | subnet scan:  127.0.0.2-3  → 1 appliance(s)\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("INFO | subnet scan: 127.0.0.3 → 0 appliance(s)\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace lumeno
