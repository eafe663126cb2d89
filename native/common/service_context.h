#pragma once

#include <functional>

#include "common/brand.h"
#include "common/shell_port.h"

namespace lumeno {

// What every service gets when its methods are bound: the brand record, the shell, and the
// page's branding with defaults filled in.
struct ServiceContext {
  const Brand& brand;
  ShellPort& shell;
  std::function<BrowserBrand()> currentBrand;
};

}  // namespace lumeno
