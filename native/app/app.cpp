/*
 * Remembers the startup window so that shutdown can save its size to the path startup used;
 * without a startup, shutdown does nothing.
 */
#include "app/app.h"

namespace lumeno {

void App::startup(WindowControl& window) {
  ctx_.store(&window);
  applyStartupWindowSize(window, windowStatePath(brand_.configDirName, env_));
}

void App::domReady(WindowControl&) {}

void App::shutdown() {
  WindowControl* window = ctx_.load();
  if (window == nullptr) return;
  persistWindowSize(*window, windowStatePath(brand_.configDirName, env_));
}

}  // namespace lumeno
