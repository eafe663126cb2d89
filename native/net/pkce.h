#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumeno::net {

// Fresh values for one authorization-code sign-in.
struct PkceValues {
  std::string verifier;   // 64 random bytes, base64url without padding (86 characters)
  std::string challenge;  // SHA-256 of the verifier text, base64url without padding (43)
  std::string state;      // 16 random bytes, base64url without padding (22)
};

// Throws std::runtime_error when the system's random source fails.
PkceValues makePkce();

std::string base64UrlNoPad(std::string_view bytes);
std::string pkceChallenge(std::string_view verifier);
std::string randomBase64Url(std::size_t byteCount);

}  // namespace lumeno::net
