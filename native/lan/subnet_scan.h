#pragma once

#include <asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lan/local_device.h"

namespace lumeno::lan {

inline constexpr std::size_t kMaxProbesInFlight = 128;
inline constexpr unsigned short kApplianceHttpPort = 80;

// Probe time-out for a requested one: 0 or less the default 1500 ms, at most 10 s.
std::chrono::milliseconds probeTimeout(std::int64_t timeoutMs);

// Starts one probe of `address` on `io` and calls `done` exactly once with the verdict.
using AsyncProbe =
    std::function<void(asio::io_context& io, const std::string& address,
                       std::chrono::milliseconds timeout, std::function<void(bool)> done)>;

// The HTTP probe: a TCP connect to `port` within the time-out, closed at once; then GET
// "/api/token/" with `userAgent`, redirects not followed, within the time-out. Its transfers run
// on a thread of its own, shared by every probe made through the returned function.
AsyncProbe httpApplianceProbe(std::string userAgent, unsigned short port = kApplianceHttpPort);

// Blocking form of one probe.
bool probeAppliance(const std::string& address, std::chrono::milliseconds timeout,
                    const AsyncProbe& probe);

// The record of an address that answered like an appliance.
LocalDevice probedDevice(const std::string& address);

// Probes every address, at most `maxInFlight` at once, starting them in list order; returns the
// appliances sorted by host text.
std::vector<LocalDevice> scanAddresses(const std::vector<std::string>& addresses,
                                       std::chrono::milliseconds timeout, const AsyncProbe& probe,
                                       std::size_t maxInFlight = kMaxProbesInFlight);

// Expands the target (trimmed), logs, probes and returns what answered (empty when nothing
// did). Throws ScanTargetError for a target it cannot read.
std::vector<LocalDevice> scanSubnet(const std::string& target, std::int64_t timeoutMs,
                                    const AsyncProbe& probe);

}  // namespace lumeno::lan
