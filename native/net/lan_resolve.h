#pragma once

#include <string>
#include <vector>

namespace lumeno::net {

// True for an IPv4 dotted quad or an IPv6 address without brackets.
bool isIpLiteral(const std::string& host);

// The numeric addresses of a host name through the current HostResolver.
std::vector<std::string> resolveHost(const std::string& host);

}  // namespace lumeno::net
