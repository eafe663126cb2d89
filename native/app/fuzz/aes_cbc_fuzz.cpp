#include <cstddef>
#include <cstdint>
#include <string>

#include "app/core_methods.h"
#include "common/method_table.h"

// The page hands AesCbcDecrypt "<iv hex>:<ciphertext hex>" and a key. The first input byte picks
// the key length (the valid ones most of the time); the rest is the data text. Every input
// either decrypts to no more bytes than the ciphertext holds or is refused with words.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::size_t kKeyLengths[] = {16, 24, 32, 32, 32, 0, 20, 33};
  std::string key(kKeyLengths[data[0] % 8], 'k');
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    std::string plain = lumeno::aesCbcDecrypt(text, key);
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || plain.size() > (text.size() - colon - 1) / 2)
      __builtin_trap();
  } catch (const lumeno::MethodError& error) {
    if (std::string(error.what()).empty()) __builtin_trap();
  }
  return 0;
}
