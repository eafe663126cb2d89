#pragma once

#include <string>

namespace lumeno::relay {

// 32 lowercase hex digits from the cryptographic random source; when that source fails,
// "t" followed by the current time in nanoseconds since 1970. Bridge sessions, bridge
// requests and tunnel sessions all draw their ids here.
std::string hlsRandomID();

}  // namespace lumeno::relay
