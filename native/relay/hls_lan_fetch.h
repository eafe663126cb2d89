#pragma once

#include <string>

#include "relay/hls_bridge.h"

namespace lumeno::relay {

// GETs a file of a LAN session into the sink as it arrives: a minute at most, every hop
// pinned to a LAN address, the body capped at kHlsUpstreamLimit. Throws UpstreamError; a
// transfer the sink stopped ends quietly.
void hlsFetchLan(const std::string& url, const std::string& bearer, const UpstreamSink& sink);

}  // namespace lumeno::relay
