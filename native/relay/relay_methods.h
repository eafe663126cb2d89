#pragma once

#include "common/method_table.h"
#include "common/service_context.h"

namespace lumeno {

namespace relay {
class HlsBridge;
class ConferenceTunnel;
}  // namespace relay

// Binds the HLS bridge and conference tunnel methods to the process-wide bridge and tunnel,
// which are made on the first call and live until the process ends.
void bindRelayMethods(MethodTable& table, ServiceContext& context);

// Binds the same methods to the given bridge and tunnel (they must outlive the table).
void bindRelayMethodsTo(MethodTable& table, relay::HlsBridge& bridge,
                        relay::ConferenceTunnel& tunnel);

}  // namespace lumeno
