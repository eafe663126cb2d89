#include "app/methods.h"

namespace lumeno {

void bindAllMethods(MethodTable& table, ServiceContext& context) {
  (void)table;
  (void)context;
}

}  // namespace lumeno
