/*
 * Finds appliances by running a caller-supplied probe against a list of addresses. scanSubnet
 * expands the target and hands the list to scanAddresses, which keeps a limited number of probes
 * open on a local io_context and blocks until that context runs out of work. Positive verdicts
 * become records through probedDevice.
 */
#include "lan/subnet_scan.h"

#include <algorithm>
#include <asio/post.hpp>

#include "common/text.h"
#include "diag/log_ring.h"
#include "lan/scan_target.h"

namespace lumeno::lan {

namespace {

constexpr std::int64_t kDefaultProbeMs = 1500;
constexpr std::int64_t kMaxProbeMs = 10000;

}  // namespace

std::chrono::milliseconds probeTimeout(std::int64_t timeoutMs) {
  if (timeoutMs <= 0) timeoutMs = kDefaultProbeMs;
  if (timeoutMs > kMaxProbeMs) timeoutMs = kMaxProbeMs;
  return std::chrono::milliseconds(timeoutMs);
}

bool probeAppliance(const std::string& address, std::chrono::milliseconds timeout,
                    const AsyncProbe& probe) {
  asio::io_context io;
  bool result = false;
  // The probe has to keep work pending on io until it calls done; otherwise run() returns early
  // and the result stays false.
  probe(io, address, timeout, [&result](bool appliance) { result = appliance; });
  io.run();
  return result;
}

LocalDevice probedDevice(const std::string& address) {
  LocalDevice device;
  device.name = "Appliance at " + address;
  device.host = address;
  device.port = kApplianceHttpPort;
  device.addresses = {address};
  device.txt = {{"probe", "http"}};
  return device;
}

std::vector<LocalDevice> scanAddresses(const std::vector<std::string>& addresses,
                                       std::chrono::milliseconds timeout, const AsyncProbe& probe,
                                       std::size_t maxInFlight) {
  // Every probe runs on this one io_context and thread, so the result list needs no lock.
  asio::io_context io;
  std::vector<LocalDevice> found;
  std::size_t next = 0;
  std::size_t inFlight = 0;
  // Fills the free slots and is called again after each finished probe. With 300 addresses and a
  // limit of 128, the first call starts 128 and each finish then starts one more while addresses
  // remain.
  std::function<void()> launch = [&] {
    while (inFlight < maxInFlight && next < addresses.size()) {
      const std::string& address = addresses[next++];
      ++inFlight;
      probe(io, address, timeout, [&, address](bool appliance) {
        if (appliance) found.push_back(probedDevice(address));
        // Free the slot on a fresh turn so a probe finishing at once cannot recurse.
        asio::post(io, [&] {
          --inFlight;
          launch();
        });
      });
    }
  };
  launch();
  io.run();
  std::sort(found.begin(), found.end(),
            [](const LocalDevice& a, const LocalDevice& b) { return a.host < b.host; });
  return found;
}

std::vector<LocalDevice> scanSubnet(const std::string& target, std::int64_t timeoutMs,
                                    const AsyncProbe& probe) {
  // A bad target throws here, before anything is logged or probed. The log lines below show the
  // target untrimmed.
  auto addresses = expandScanTarget(trimSpace(target));
  goLogPush("INFO", "subnet scan: %s → %d host(s)", target.c_str(),
            static_cast<int>(addresses.size()));
  auto found = scanAddresses(addresses, probeTimeout(timeoutMs), probe);
  goLogPush("INFO", "subnet scan: %s → %d appliance(s)", target.c_str(),
            static_cast<int>(found.size()));
  return found;
}

}  // namespace lumeno::lan
