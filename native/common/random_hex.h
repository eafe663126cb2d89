#pragma once

#include <optional>
#include <string>

namespace lumeno {

// 32 lowercase hex digits from the cryptographic random source; nullopt when it fails, so each
// caller decides whether to fall back or refuse.
std::optional<std::string> randomHex32();

}  // namespace lumeno
