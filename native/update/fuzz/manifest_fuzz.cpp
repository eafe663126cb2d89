#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/method_table.h"
#include "update/update_manifest.h"

// Any text from the update site either parses into an offer or is refused with the parse
// text; an offer never names a build the client already has, nor comes without a package.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t current = 0;
  if (size >= sizeof current) {
    std::memcpy(&current, data, sizeof current);
    data += sizeof current;
    size -= sizeof current;
  }
  std::string body(reinterpret_cast<const char*>(data), size);
  try {
    lumeno::Json manifest = lumeno::update::parseManifest(body);
    for (const char* platform : {"linux", "linux-flatpak"}) {
      auto offer = lumeno::update::evaluateManifest(manifest, current, platform);
      if (offer.available && (offer.url.empty() || offer.build <= current)) __builtin_trap();
      (void)offer.toJson().dump();
    }
  } catch (const lumeno::MethodError& error) {
    if (std::strncmp(error.what(), "manifest parse failed: ", 23) != 0) __builtin_trap();
  }
  return 0;
}
