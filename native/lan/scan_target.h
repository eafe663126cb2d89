#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace lumeno::lan {

// The message is what the user sees.
class ScanTargetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxScanAddresses = 1024;

// The addresses named by an IPv4 address, a CIDR subnet (at most /22; network and broadcast
// addresses left out for blocks of 3 or more) or a last-octet range such as
// "192.168.50.1-254". `target` is taken as given (callers trim it).
std::vector<std::string> expandScanTarget(const std::string& target);

// The text without surrounding white space.

}  // namespace lumeno::lan
