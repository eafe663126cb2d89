#include "relay/relay_id.h"

#include <openssl/rand.h>

#include <array>
#include <chrono>

namespace lumeno::relay {

std::string hlsRandomID() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return "t" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace lumeno::relay
