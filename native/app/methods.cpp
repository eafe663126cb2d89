#include "app/methods.h"

#include "secrets/secrets_methods.h"

namespace lumeno {

void bindAllMethods(MethodTable& table, ServiceContext& context) {
  bindSecretMethods(table, context);
}

}  // namespace lumeno
