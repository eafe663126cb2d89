#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/http_wire.h"

// Whatever a local client sends as its request line and headers, a head that parses has a
// method and an origin-form target without spaces or control bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  auto parsed = lumeno::parseRequestHead(head);
  if (!parsed) return 0;
  const auto& request = parsed->request;
  if (request.method.empty() || request.path.empty() || request.path.front() != '/')
    __builtin_trap();
  for (std::string_view part : {std::string_view(request.path), std::string_view(request.query)}) {
    for (char c : part) {
      if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) __builtin_trap();
    }
  }
  if (!request.hasQuery && !request.query.empty()) __builtin_trap();
  (void)lumeno::queryValue(request.query, "u");
  return 0;
}
