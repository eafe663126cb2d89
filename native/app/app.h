#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "app/window_state.h"
#include "common/brand.h"

namespace lumeno {

// The one application object: the brand record and the window lifecycle.
class App {
 public:
  App(const Brand& brand, EnvLookup env) : brand_(brand), env_(std::move(env)) {}

  const Brand& brand() const { return brand_; }

  // Lifecycle callbacks of the shell. The window control stays valid until shutdown returns.
  void startup(WindowControl& window);
  void domReady(WindowControl& window);
  void shutdown();

 private:
  const Brand& brand_;
  EnvLookup env_;
  std::atomic<WindowControl*> ctx_{nullptr};
};

}  // namespace lumeno
