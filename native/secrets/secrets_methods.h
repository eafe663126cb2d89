#pragma once

#include "common/method_table.h"
#include "common/service_context.h"

namespace lumeno {

// SecureStoreGet, SecureStoreSet, SecureStoreDelete, SecureStoreBackend.
void bindSecretMethods(MethodTable& table, ServiceContext& context);

}  // namespace lumeno
