#pragma once

#include "common/method_table.h"
#include "common/service_context.h"

namespace lumeno {

// ApiRequest, LocalApiRequest, LocalProbe, ProbeWebSocket and the identity-server methods.
void bindNetMethods(MethodTable& table, ServiceContext& context);

}  // namespace lumeno
