/*
 * Puts one SecureStore behind the page's method table. The store is static, so the handlers can
 * use it without capturing it, and they all share one fall-back state.
 */
#include "secrets/secrets_methods.h"

#include "secrets/libsecret_backend.h"
#include "secrets/secure_store.h"

namespace lumeno {

void bindSecretMethods(MethodTable& table, ServiceContext& /*context*/) {
  static SecureStore store(makeLibsecretBackend());
  table.add("SecureStoreGet", [](const Json& args) -> Json {
    auto value = store.get(argString(args, 0));
    // A missing key becomes JSON null, distinct from a stored empty string.
    return value ? Json(*value) : Json(nullptr);
  });
  table.add("SecureStoreSet", [](const Json& args) -> Json {
    store.set(argString(args, 0), argString(args, 1));
    return nullptr;
  });
  table.add("SecureStoreDelete", [](const Json& args) -> Json {
    store.remove(argString(args, 0));
    return nullptr;
  });
  table.add("SecureStoreBackend", [](const Json&) -> Json { return store.backendName(); });
}

}  // namespace lumeno
