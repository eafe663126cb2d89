#include "app/debug_methods.h"

namespace lumeno {

bool debugHooksEnabled(const EnvLookup& env) {
  auto value = env("LUMENO_E2E_HOOKS");
  return value && *value == "1";
}

}  // namespace lumeno
