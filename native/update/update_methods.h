#pragma once

#include "common/method_table.h"
#include "common/service_context.h"

namespace lumeno {

// CheckForAppUpdate, DownloadAndApplyUpdate and GetUpdateProgress. Also names the update trace
// file to the log export.
void bindUpdateMethods(MethodTable& table, ServiceContext& context);

}  // namespace lumeno
