#pragma once

#include <string>

#include "relay/hls_bridge.h"

namespace lumeno::relay {

// GETs a file of a LAN session: a minute at most, every hop pinned to a LAN address, the
// body capped at kHlsUpstreamLimit. Throws UpstreamError.
UpstreamAnswer hlsFetchLan(const std::string& url, const std::string& bearer);

}  // namespace lumeno::relay
