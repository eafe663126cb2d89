#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "app/core_methods.h"
#include "app/window_state.h"
#include "common/brand.h"

namespace lumeno {

// The one application object: the brand record, the page's branding and the window lifecycle.
class App {
 public:
  App(const Brand& brand, EnvLookup env) : brand_(brand), env_(std::move(env)), branding_(brand) {}

  const Brand& brand() const { return brand_; }
  BrandingState& branding() { return branding_; }
  BrowserBrand currentBrand() const { return branding_.current(); }

  // Lifecycle callbacks of the shell. The window control stays valid until shutdown returns.
  void startup(WindowControl& window);
  void domReady(WindowControl& window);
  void shutdown();

 private:
  const Brand& brand_;
  EnvLookup env_;
  BrandingState branding_;
  std::atomic<WindowControl*> ctx_{nullptr};
};

}  // namespace lumeno
