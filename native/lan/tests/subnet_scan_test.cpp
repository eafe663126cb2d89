/*
 * Tests the subnet scan at two levels. Fake probes driven by timers record what the scan starts,
 * which shows order, concurrency and clamped time-outs without any network. The real HTTP probe
 * then runs against servers on several loopback addresses, where both the devices found and the
 * requests received are compared.
 */
#include "lan/subnet_scan.h"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <memory>
#include <set>

#include "lan/mdns_browse.h"
#include "lan/scan_target.h"
#include "lan/tests/loopback_servers.h"

namespace lumeno::lan {

// GoogleTest finds this by argument-dependent lookup when it prints a mismatch. It stays outside
// the unnamed namespace, where it would declare a separate, internal function.
void PrintTo(const LocalDevice& device, std::ostream* os);

namespace {

using testing::LoopbackServers;
using namespace std::chrono_literals;

const char* const kDetail = "{\"detail\":\"Method \\\"GET\\\" not allowed.\"}";

// Zero and negative values select the defaults, 1500 and 5000 ms. Positive values pass through
// down to 1 ms and are capped at 10000 for a probe and 30000 for browsing.
TEST(Timeouts, AreClampedNotRejected) {
  struct Case {
    std::int64_t asked;
    std::int64_t probe;
    std::int64_t browse;
  } cases[] = {
      {-5, 1500, 5000},      {0, 1500, 5000},       {1, 1, 1},
      {2500, 2500, 2500},    {10000, 10000, 10000}, {30000, 10000, 30000},
      {60000, 10000, 30000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probeTimeout(c.asked).count(), c.probe) << c.asked;
    EXPECT_EQ(discoverTimeout(c.asked).count(), c.browse) << c.asked;
  }
}

// A probe that answers after a short timer and remembers what it was asked.
struct FakeProbes {
  std::vector<std::string> started;
  std::vector<std::chrono::milliseconds> timeouts;
  std::size_t inFlight = 0;
  std::size_t maxInFlight = 0;
  std::function<bool(const std::string&)> isAppliance = [](const std::string&) { return false; };

  // The returned probe captures this, so the FakeProbes object must outlive the scan that uses it.
  AsyncProbe probe() {
    return [this](asio::io_context& io, const std::string& address,
                  std::chrono::milliseconds timeout, std::function<void(bool)> done) {
      started.push_back(address);
      timeouts.push_back(timeout);
      maxInFlight = std::max(maxInFlight, ++inFlight);
      // The handler holds a copy of the pointer; without it the timer would be destroyed on return
      // and the wait cancelled. The delay also lets probes overlap, so the peak count means
      // something.
      auto timer = std::make_shared<asio::steady_timer>(io, 1ms);
      timer->async_wait([this, timer, address, done = std::move(done)](const asio::error_code&) {
        // Counted down before done runs: if done starts the next probe at once, the finished one
        // must not still count, or the peak would read one too high.
        --inFlight;
        done(isAppliance(address));
      });
    };
  }
};

TEST(ScanAddresses, RunsAtMost128AtOnceInListOrder) {
  FakeProbes fakes;
  fakes.isAppliance = [](const std::string& a) { return a.ends_with(".2") || a.ends_with(".10"); };
  // A /23 gives 510 addresses, enough to fill the limit and then need refilling.
  auto addresses = expandScanTarget("10.20.0.0/23");
  auto found = scanAddresses(addresses, 1500ms, fakes.probe());
  EXPECT_EQ(fakes.started, addresses);
  EXPECT_EQ(fakes.maxInFlight, kMaxProbesInFlight);
  EXPECT_EQ(fakes.inFlight, 0u);
  std::vector<std::string> hosts;
  hosts.reserve(found.size());
  for (const auto& d : found) hosts.push_back(d.host);
  // Byte order of the text: .10 before .2.
  EXPECT_EQ(hosts,
            (std::vector<std::string>{"10.20.0.10", "10.20.0.2", "10.20.1.10", "10.20.1.2"}));
  EXPECT_EQ(found[0], probedDevice("10.20.0.10"));
}

TEST(ScanSubnet, ClampsTheProbeTimeoutAndTrimsTheTarget) {
  for (auto [asked, want] :
       {std::pair<std::int64_t, std::int64_t>{0, 1500}, {60000, 10000}, {700, 700}}) {
    FakeProbes fakes;
    auto found = scanSubnet(" 192.168.1.7 ", asked, fakes.probe());
    EXPECT_TRUE(found.empty());
    // An ASSERT, because timeouts[0] is read next and exists only if a probe was started.
    ASSERT_EQ(fakes.started, std::vector<std::string>{"192.168.1.7"});
    EXPECT_EQ(fakes.timeouts[0].count(), want);
  }
}

TEST(ProbedDevice, IsTheHttpRecord) {
  auto d = probedDevice("192.168.1.5");
  EXPECT_EQ(toJson(d),
            Json::parse(R"({"name":"Appliance at 192.168.1.5","host":"192.168.1.5","port":80,
                                       "addresses":["192.168.1.5"],"txt":{"probe":"http"}})"));
}

TEST(HttpProbe, LoopbackHostsAnswerEachTheirWay) {
  LoopbackServers servers;
  if (!servers.serve("127.0.0.2", {405, kDetail, ""})) GTEST_SKIP() << "cannot bind 127.0.0.2";
  ASSERT_TRUE(servers.serve("127.0.0.3", {404, kDetail, ""}));
  ASSERT_TRUE(servers.serve("127.0.0.4", {405, "{\"error\":\"x\"}", ""}));
  ASSERT_TRUE(servers.listenSilently("127.0.0.5"));
  // 127.0.0.6: nothing listens, the connection is refused.
  ASSERT_TRUE(servers.serve("127.0.0.7", {405, "{\"detail\":\"Not allowed\"}", ""}));
  // The redirect leads to a host that passes, so following it would wrongly report .8 and show up
  // as a second GET at .2.
  ASSERT_TRUE(servers.serve("127.0.0.8", {302, "", "http://127.0.0.2/api/token/"}));
  ASSERT_TRUE(servers.serve("127.0.0.9", {405, "not json", ""}));

  auto probe =
      httpApplianceProbe("testbrand-SubnetScan", static_cast<unsigned short>(servers.port()));
  auto found = scanAddresses(expandScanTarget("127.0.0.2-9"), 1500ms, probe);
  EXPECT_EQ(found,
            (std::vector<LocalDevice>{probedDevice("127.0.0.2"), probedDevice("127.0.0.7")}));

  // .2, .3, .4, .7, .8 and .9 each got exactly one GET; the redirect was not followed.
  auto requests = servers.waitForRequests(6);
  ASSERT_EQ(requests.size(), 6u);
  // A multiset keeps duplicates, so a repeated GET to one host would fail the comparison.
  std::multiset<std::string> asked;
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("User-Agent"), "testbrand-SubnetScan");
    EXPECT_EQ(request.target, "/api/token/");
    asked.insert(request.address);
  }
  EXPECT_EQ(asked, (std::multiset<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.7",
                                               "127.0.0.8", "127.0.0.9"}));

  // These calls come after the request check because this one sends .2 another GET.
  EXPECT_TRUE(probeAppliance("127.0.0.2", 3000ms, probe));
  EXPECT_FALSE(probeAppliance("127.0.0.5", 300ms, probe));
  // Text that is no address yields false, not an exception.
  EXPECT_FALSE(probeAppliance("not-an-address", 300ms, probe));
}

}  // namespace
}  // namespace lumeno::lan
