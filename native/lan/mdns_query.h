#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumeno::lan {

inline constexpr const char* kMdnsGroup = "224.0.0.251";
inline constexpr unsigned short kMdnsPort = 5353;

// A PTR question for the appliance service, class IN with the unicast-response bit. Throws
// std::runtime_error with the encoder's message when the message cannot be built.
std::vector<std::uint8_t> buildMdnsQuery();

}  // namespace lumeno::lan
