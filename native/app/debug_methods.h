#pragma once

#include "app/window_state.h"

namespace lumeno {

// The hooks for the end-to-end tests are bound only when LUMENO_E2E_HOOKS is "1".
bool debugHooksEnabled(const EnvLookup& env);

}  // namespace lumeno
