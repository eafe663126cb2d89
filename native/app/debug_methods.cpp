/*
 * Adds named test hooks to a method table; they read their arguments by position and act on the
 * shell, the body slots or the calling thread.
 */
#include "app/debug_methods.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/body_slots.h"

namespace lumeno {

// The value must be exactly "1"; "true" or "01" leaves the hooks off.
bool debugHooksEnabled(const EnvLookup& env) {
  auto value = env("LUMENO_E2E_HOOKS");
  return value && *value == "1";
}

void bindDebugMethods(MethodTable& table, ShellPort& shell) {
  table.add("DebugEmitEvent", [&shell](const Json& args) -> Json {
    Json payload = Json::parse(argString(args, 1), nullptr, false);
    if (payload.is_discarded()) throw MethodError("payload is not JSON");
    shell.emitEvent(argString(args, 0), payload);
    return nullptr;
  });
  table.add("DebugQuit", [&shell](const Json&) -> Json {
    shell.quit();
    return nullptr;
  });
  // Bodies still waiting to be read, so tests can see that none are left behind.
  table.add("DebugBodySlots", [](const Json&) -> Json {
    auto stats = bodySlots().stats();
    return Json{{"count", stats.count}, {"bytes", stats.bytes}};
  });
  table.add("DebugSleep", [](const Json& args) -> Json {
    // Holds the calling thread for the whole clamped time: -5 gives 0 and 90000 gives 60000.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::clamp<std::int64_t>(argInt(args, 0), 0, 60000)));
    return nullptr;
  });
}

}  // namespace lumeno
