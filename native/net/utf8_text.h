#pragma once

#include <string>
#include <string_view>

namespace lumeno::net {

// The bytes as valid UTF-8: every ill-formed sequence becomes U+FFFD.
std::string toValidUtf8(std::string_view bytes);

}  // namespace lumeno::net
