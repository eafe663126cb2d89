#pragma once

#include "app/window_state.h"
#include "common/method_table.h"
#include "common/shell_port.h"

namespace lumeno {

// Hooks for the end-to-end tests, bound only when LUMENO_E2E_HOOKS is "1":
// DebugEmitEvent(name, payloadJson) pushes a named event to the page through the shell,
// exactly as the services do; DebugQuit() quits the way the updater does; DebugSleep(ms) blocks its
// call, to show that calls do not wait for each other.
bool debugHooksEnabled(const EnvLookup& env);
void bindDebugMethods(MethodTable& table, ShellPort& shell);

}  // namespace lumeno
