#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/core_methods.h"
#include "common/brand.h"
#include "common/shell_port.h"
#include "diag/streamed_save.h"
#include "net/browser_sign_in.h"
#include "net/http_proxy.h"
#include "net/keycloak_client.h"
#include "relay/conference_tunnel.h"
#include "relay/hls_bridge.h"
#include "secrets/secure_store.h"
#include "update/updater.h"

namespace lumeno {

// Wakes waits that are only there for the tests' hooks when the application closes.
class ClosingSignal {
 public:
  // Returns early, false, once the application is closing.
  bool sleepFor(std::chrono::milliseconds duration);
  void raise();

 private:
  std::mutex mu_;
  std::condition_variable raised_;
  bool closing_ = false;
};

// Every service object the bound methods reach, created together and destroyed together.
// It outlives the dispatcher, so no call can see a service after it is gone.
struct AppServices {
  AppServices(const Brand& brand, ShellPort& shell);
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  const Brand& brand;
  ShellPort& shell;
  BrandingState branding;
  net::HttpProxy proxy;
  net::KeycloakClient keycloak;
  net::BrowserSignIn signIn;
  // Saves left unfinished by an earlier run that ended abruptly are cleaned before this one
  // starts its own; the destructor drops the saves still running at an orderly exit.
  StreamedSaves saves;
  relay::HlsBridge bridge;
  relay::ConferenceTunnel tunnel;
  SecureStore secrets;
  update::Updater updater;
  ClosingSignal closing;
};

}  // namespace lumeno
