#pragma once

#include <cstddef>
#include <string_view>

#include "common/json.h"

namespace lumeno {

// Bounds on what a page call may hand over. The depth bound keeps every later copy, print
// and destruction of an argument far from the stack's end; the size bound refuses a value
// before it is copied or parsed at all.
struct ArgumentLimits {
  std::size_t maxBytes = std::size_t{256} << 20;
  std::size_t maxDepth = 64;
};

// Parses the page's argument list (a JSON array). Throws MethodError "arguments too large",
// "arguments nested too deeply" or "invalid arguments".
Json parseArguments(std::string_view text, const ArgumentLimits& limits);

}  // namespace lumeno
