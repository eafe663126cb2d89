#pragma once

#include "common/method_table.h"
#include "common/service_context.h"

namespace lumeno {

// GetGoLogs, SaveLogs, RevealPath and SaveFile.
void bindDiagMethods(MethodTable& table, ServiceContext& context);

}  // namespace lumeno
