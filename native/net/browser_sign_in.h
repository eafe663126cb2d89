#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/brand.h"
#include "common/json.h"
#include "common/shell_port.h"
#include "net/keycloak_client.h"

namespace lumeno::net {

// What the loopback callback hands to the waiting sign-in: exactly one of the two is set.
struct CallbackResult {
  std::string code;
  std::string error;
};

// What one request to "/callback" shows and posts.
struct CallbackOutcome {
  bool ok = false;
  std::string pageMessage;  // shown on the failure page
  CallbackResult result;
};

// The callback's decision from its query parameters (first values, empty when absent).
CallbackOutcome interpretCallback(const std::string& expectedState, const std::string& state,
                                  const std::string& error, const std::string& errorDescription,
                                  const std::string& code);

class PendingSignIn;

// The browser sign-in: authorization-code flow with PKCE, answered on a loopback listener.
// At most one sign-in waits at a time; a newer one cancels the older.
class BrowserSignIn {
 public:
  BrowserSignIn(ShellPort& shell, const Brand& record, std::function<BrowserBrand()> currentBrand,
                const KeycloakClient& keycloak,
                std::chrono::milliseconds wait = std::chrono::minutes(5));

  // Blocks until the browser comes back, the sign-in is cancelled or the wait runs out;
  // returns the token endpoint's {"status", "body"} for the code exchange.
  Json authorize(const std::string& serverUrl, const std::string& realm,
                 const std::string& clientId);
  void cancel();

 private:
  ShellPort& shell_;
  const Brand& record_;
  std::function<BrowserBrand()> currentBrand_;
  const KeycloakClient& keycloak_;
  std::chrono::milliseconds wait_;
  std::mutex authMu_;
  std::shared_ptr<PendingSignIn> authCancel_;
};

}  // namespace lumeno::net
