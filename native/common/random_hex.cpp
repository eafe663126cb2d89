/*
 * Takes 16 bytes from OpenSSL's random source and spells them as text, high half of a byte first,
 * so 0x0f becomes "0f".
 */
#include "common/random_hex.h"

#include <openssl/rand.h>

#include <array>

namespace lumeno {

std::optional<std::string> randomHex32() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace lumeno
