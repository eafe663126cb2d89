#pragma once

#include <cstddef>
#include <string_view>

namespace lumeno::lan {

// The longest body an appliance's answer to the probe has; a longer one is not read to its end.
inline constexpr std::size_t kMaxProbeBody = 4096;

// Whether the final answer to the probe's GET came from an appliance: status 405 whose body is a
// JSON object with a "detail" key.
bool isApplianceAnswer(long status, std::string_view body);

}  // namespace lumeno::lan
