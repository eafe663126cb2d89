#pragma once

#include <memory>

#include "common/brand.h"
#include "common/method_table.h"
#include "common/shell_port.h"

namespace lumeno {

struct AppServices;

// Binds every method the page may call, each with the lane it runs on. The hooks for the
// end-to-end tests (DebugEmitEvent, DebugQuit, DebugSleep) are bound only when asked for.
void bindAllMethods(MethodTable& table, AppServices& services, bool debugHooks = false);

// The services and the table bound over them, with one lifetime: whoever runs calls from the
// table must have stopped before this goes.
class BoundMethods {
 public:
  BoundMethods(const Brand& brand, ShellPort& shell, bool debugHooks);
  ~BoundMethods();
  BoundMethods(const BoundMethods&) = delete;
  BoundMethods& operator=(const BoundMethods&) = delete;

  const MethodTable& table() const { return table_; }

 private:
  std::unique_ptr<AppServices> services_;
  MethodTable table_;
};

}  // namespace lumeno
