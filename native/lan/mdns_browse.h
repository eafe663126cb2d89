#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "lan/local_device.h"

namespace lumeno::lan {

// The browse length for a requested time-out: below 1 ms the default 5 s, at most 30 s.
std::chrono::milliseconds discoverTimeout(std::int64_t timeoutMs);

// Browses the local network for appliances for the whole time-out (answers do not end it early)
// and returns what was heard, sorted by name. Throws std::runtime_error with the page's text
// when no socket can be opened or the query cannot be built.
std::vector<LocalDevice> discoverLocalDevices(std::int64_t timeoutMs);

}  // namespace lumeno::lan
