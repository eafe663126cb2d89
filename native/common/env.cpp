/*
 * Reads environment variables through a replaceable lookup; unset stays distinct from empty until
 * envValue merges the two.
 */
#include "common/env.h"

#include <cstdlib>

namespace lumeno {

std::optional<std::string> processEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string envValue(const EnvLookup& env, const std::string& name) {
  return env(name).value_or(std::string());
}

}  // namespace lumeno
