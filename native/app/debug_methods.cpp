#include "app/debug_methods.h"

namespace lumeno {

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
}

}  // namespace lumeno
