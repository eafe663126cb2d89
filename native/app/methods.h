#pragma once

#include "common/method_table.h"
#include "common/service_context.h"

namespace lumeno {

// Fills the table of methods bound to the page: one call per service that is built.
void bindAllMethods(MethodTable& table, ServiceContext& context);

}  // namespace lumeno
