#include "app/methods.h"

#include "diag/diag_methods.h"
#include "lan/lan_methods.h"
#include "net/net_methods.h"
#include "relay/relay_methods.h"
#include "secrets/secrets_methods.h"
#include "update/update_methods.h"

namespace lumeno {

void bindAllMethods(MethodTable& table, ServiceContext& context) {
  bindDiagMethods(table, context);
  bindLanMethods(table, context);
  bindNetMethods(table, context);
  bindRelayMethods(table, context);
  bindSecretMethods(table, context);
  bindUpdateMethods(table, context);
}

}  // namespace lumeno
