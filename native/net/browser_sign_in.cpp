/*
 * Runs a browser sign-in on the calling thread: it makes PKCE values, starts a loopback listener,
 * opens the authorization address and sleeps until the listener's handler posts a result, a cancel
 * arrives or the time runs out. A good callback leads on to the token request; an error, a cancel
 * or a time-out becomes a MethodError. The threads meet in a shared PendingSignIn, which
 * authorize() also registers as authCancel_ so that cancel() or a newer sign-in can end the wait.
 */
#include "net/browser_sign_in.h"

#include <condition_variable>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>

#include "common/loopback_http_server.h"
#include "common/method_table.h"
#include "diag/log_ring.h"
#include "net/form_encode.h"
#include "net/pkce.h"
#include "net/sign_in_page.h"

namespace lumeno::net {

// The one-result queue between the loopback handler and the waiting sign-in, plus its
// one-shot cancel signal.
class PendingSignIn {
 public:
  enum class Outcome { Result, Cancelled, TimedOut };

  // The first result wins; later ones can no longer change the outcome and are dropped.
  void post(CallbackResult result) {
    std::lock_guard lock(mu_);
    if (result_) return;
    result_ = std::move(result);
    cv_.notify_all();
  }

  void cancel() {
    std::lock_guard lock(mu_);
    // The flag is never lowered, so a cancel that arrives before wait() begins still takes effect.
    cancelled_ = true;
    cv_.notify_all();
  }

  Outcome wait(std::chrono::milliseconds limit, CallbackResult& out) {
    std::unique_lock lock(mu_);
    // The predicate is tested before sleeping and after each wake-up, so a result posted early is
    // not missed and a spurious wake-up does not end the wait.
    bool woke = cv_.wait_for(lock, limit, [&] { return cancelled_ || result_.has_value(); });
    if (!woke) return Outcome::TimedOut;
    // Cancellation is tested first and therefore wins even when a result has arrived as well.
    if (cancelled_) return Outcome::Cancelled;
    out = *result_;
    return Outcome::Result;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<CallbackResult> result_;
  bool cancelled_ = false;
};

CallbackOutcome interpretCallback(const std::string& expectedState, const std::string& state,
                                  const std::string& error, const std::string& errorDescription,
                                  const std::string& code) {
  // The state ties a callback to the address this sign-in opened, so it is compared before any
  // other parameter is used.
  if (state != expectedState) {
    return {false, "State mismatch \u2014 possible CSRF, login aborted.", {"", "state mismatch"}};
  }
  if (!error.empty()) {
    // Error "access_denied" with description "User denied" becomes "access_denied: User denied".
    // The same text goes to the page and to the waiting sign-in.
    std::string message = errorDescription.empty() ? error : error + ": " + errorDescription;
    return {false, message, {"", message}};
  }
  if (!code.empty()) return {true, "", {code, ""}};
  return {false, "Keycloak returned no authorization code.", {"", "no authorization code"}};
}

// The shell, the brand record and the Keycloak client are held by reference and must outlive this
// object. The current brand is a function, so each result page asks for it afresh.
BrowserSignIn::BrowserSignIn(ShellPort& shell, const Brand& record,
                             std::function<BrowserBrand()> currentBrand,
                             const KeycloakClient& keycloak, std::chrono::milliseconds wait)
    : shell_(shell),
      record_(record),
      currentBrand_(std::move(currentBrand)),
      keycloak_(keycloak),
      wait_(wait) {}

Json BrowserSignIn::authorize(const std::string& serverUrl, const std::string& realm,
                              const std::string& clientId) {
  PkceValues pkce;
  try {
    pkce = makePkce();
  } catch (const std::runtime_error& error) {
    throw MethodError(error.what());
  }

  auto pending = std::make_shared<PendingSignIn>();
  // The listener ends on every way out of authorize(), waiting for its connections.
  LoopbackHttpServer loopback([this, pending, state = pkce.state](const ServerRequest& request) {
    static const std::set<std::string> kMethods{"GET",   "HEAD",   "POST",   "PUT",
                                                "PATCH", "DELETE", "OPTIONS"};
    if (request.path != "/callback" || kMethods.count(request.method) == 0) {
      return ServerAnswer{404, {}, ""};
    }
    CallbackOutcome outcome = interpretCallback(
        state, queryValue(request.query, "state"), queryValue(request.query, "error"),
        queryValue(request.query, "error_description"), queryValue(request.query, "code"));
    // This runs on a listener thread while authorize() waits, so currentBrand_ must be callable
    // from there.
    ServerAnswer answer{
        200,
        {{"Content-Type", "text/html; charset=utf-8"}},
        signInResultPage(currentBrand_(), record_, outcome.ok, outcome.pageMessage)};
    pending->post(std::move(outcome.result));
    return answer;
  });
  int port = 0;
  try {
    // The listener must be up before the browser can come back, and its port is part of
    // redirect_uri. A failure here or in makePkce() leaves authCancel_ untouched, so a sign-in
    // that is already waiting carries on.
    port = loopback.start();
  } catch (const std::system_error& error) {
    throw MethodError(std::string("could not bind loopback listener: ") +
                      std::strerror(error.code().value()));
  }
  // The token request repeats this exact text, because an OAuth server compares it with the one
  // from the authorization request.
  const std::string redirectUri = "http://127.0.0.1:" + std::to_string(port) + "/callback";

  const std::string realmBase = keycloak_.resolveRealmBase(serverUrl, realm);
  const std::string query = formEncode({{"client_id", clientId},
                                        {"code_challenge", pkce.challenge},
                                        {"code_challenge_method", "S256"},
                                        {"redirect_uri", redirectUri},
                                        {"response_type", "code"},
                                        {"scope", "openid"},
                                        {"state", pkce.state}});

  {
    // Cancelling the older sign-in and registering this one happen under one lock, so cancel()
    // sees either the old or the new. The lock order is authMu_, then the PendingSignIn's own
    // mutex; post() and wait() take only the latter.
    std::lock_guard lock(authMu_);
    if (authCancel_) authCancel_->cancel();
    authCancel_ = pending;
  }
  // Unregisters this sign-in on return and on each throw below. If a newer sign-in B has replaced
  // A, authCancel_ no longer equals A's pointer, so A's exit leaves B registered and B can still
  // be cancelled.
  struct ClearOwnSignal {
    BrowserSignIn& self;
    const std::shared_ptr<PendingSignIn>& mine;
    ~ClearOwnSignal() {
      std::lock_guard lock(self.authMu_);
      if (self.authCancel_ == mine) self.authCancel_.reset();
    }
  } clearOwnSignal{*this, pending};

  goLogPush("INFO",
            "KeycloakAuthorize: browser opened, waiting for the loopback callback (port %d)", port);
  std::string openError = shell_.openUrl(realmBase + "/protocol/openid-connect/auth?" + query);
  // The shell shows the address when no browser opens; the user may open it by hand, so the
  // loopback callback is awaited either way.
  if (!openError.empty()) {
    goLogPush("WARN", "KeycloakAuthorize: could not open the browser: %s", openError.c_str());
  }

  CallbackResult result;
  switch (pending->wait(wait_, result)) {
    case PendingSignIn::Outcome::TimedOut:
      goLogPush("ERROR", "KeycloakAuthorize: timed out after 5 minutes");
      throw MethodError("authorization timed out \u2014 no callback received in 5 minutes");
    case PendingSignIn::Outcome::Cancelled:
      goLogPush("INFO", "KeycloakAuthorize: canceled by the user");
      throw MethodError("authorization canceled");
    case PendingSignIn::Outcome::Result:
      break;
  }
  if (!result.error.empty()) {
    goLogPush("ERROR", "KeycloakAuthorize: callback error: %s", result.error.c_str());
    throw MethodError(result.error);
  }
  goLogPush("INFO", "KeycloakAuthorize: callback received, exchanging the code for tokens");
  // The browser address carried only the challenge; the verifier is sent here, which lets the
  // server check that the code is redeemed by the program that started the sign-in.
  return keycloak_.tokenRequest(serverUrl, realm,
                                formEncode({{"client_id", clientId},
                                            {"code", result.code},
                                            {"code_verifier", pkce.verifier},
                                            {"grant_type", "authorization_code"},
                                            {"redirect_uri", redirectUri}}));
}

void BrowserSignIn::cancel() {
  std::lock_guard lock(authMu_);
  if (!authCancel_) return;
  goLogPush("INFO", "KeycloakAuthorizeCancel: aborting the pending browser sign-in");
  authCancel_->cancel();
  // Dropping the pointer makes a second cancel() do nothing. The waiting authorize() holds its own
  // shared_ptr, so the object it sleeps on stays alive.
  authCancel_.reset();
}

}  // namespace lumeno::net
