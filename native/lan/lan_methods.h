#pragma once

#include "common/method_table.h"
#include "common/service_context.h"

namespace lumeno {

// DiscoverLocalDevices(timeoutMs) and ScanSubnet(target, timeoutMs).
void bindLanMethods(MethodTable& table, ServiceContext& context);

}  // namespace lumeno
