#include "dispatch/argument_limits.h"

#include "common/method_table.h"

namespace lumeno {

namespace {

// Nesting of arrays and objects, counted over the text so that nothing is built for input
// that is refused.
bool nestsWithin(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

Json parseArguments(std::string_view text, const ArgumentLimits& limits) {
  if (text.size() > limits.maxBytes) throw MethodError("arguments too large");
  if (!nestsWithin(text, limits.maxDepth)) throw MethodError("arguments nested too deeply");
  Json args = Json::parse(text, nullptr, false);
  if (!args.is_array()) throw MethodError("invalid arguments");
  return args;
}

}  // namespace lumeno
