#include "app/methods.h"

#include "diag/diag_methods.h"
#include "secrets/secrets_methods.h"

namespace lumeno {

void bindAllMethods(MethodTable& table, ServiceContext& context) {
  bindDiagMethods(table, context);
  bindSecretMethods(table, context);
}

}  // namespace lumeno
