#pragma once

#include "common/method_table.h"
#include "common/service_context.h"

namespace lumeno {

// GetGoLogs, SaveLogs, RevealPath, SaveFile and the piecewise SaveFileStart, SaveFileAppend,
// SaveFileFinish and SaveFileCancel.
void bindDiagMethods(MethodTable& table, ServiceContext& context);

}  // namespace lumeno
