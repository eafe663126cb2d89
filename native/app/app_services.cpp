/*
 * Builds the application's services in one object and wires them to the shell, the brand record
 * and each other. Members are initialized in the order the header declares them, so branding and
 * keycloak exist before signIn, which uses both. Callbacks given to the relays and the updater
 * hold the shell by reference, so it must outlive them.
 */
#include "app/app_services.h"

#include "common/body_slots.h"
#include "common/peer_user.h"
#include "diag/log_export.h"
#include "diag/log_ring.h"
#include "net/http_client.h"
#include "relay/hls_lan_fetch.h"
#include "secrets/libsecret_backend.h"
#include "update/install_target.h"
#include "update/relaunch.h"
#include "update/update_trace.h"

namespace lumeno {

namespace {

// Runs while the arguments for saves are being built, so the clean-up ends before this run can
// start a save of its own.
std::string cleanedSavesJournal(const Brand& brand) {
  std::string journal = unfinishedSavesDir(brand.configDirName, processEnv);
  if (!journal.empty()) {
    if (std::size_t cleaned = cleanUnfinishedSaves(journal); cleaned > 0)
      goLogPush("INFO", "SaveFile: removed the files of %zu unfinished save(s)", cleaned);
  }
  return journal;
}

update::UpdaterConfig updaterConfig(const Brand& brand, ShellPort& shell) {
  update::UpdaterConfig config;
  config.slug = brand.slug;
  config.brandManifestUrl = brand.updateManifestUrl;
  config.installTarget = [] { return update::currentInstallTarget(); };
  config.relaunch = [](const std::string& path) { return update::relaunchDetached(path); };
  config.quit = [&shell] { shell.quit(); };
  config.tracePath = update::updateTracePath(brand.slug);
  setUpdateTraceFile(config.tracePath);
  return config;
}

}  // namespace

// wait_for returns the predicate's value: a full wait gives true, and a call made after raise
// gives false without waiting.
bool ClosingSignal::sleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mu_);
  return !raised_.wait_for(lock, duration, [this] { return closing_; });
}

void ClosingSignal::raise() {
  std::lock_guard lock(mu_);
  // Changed under the mutex, so a waiter cannot miss it between testing closing_ and going to
  // sleep.
  closing_ = true;
  raised_.notify_all();
}

AppServices::AppServices(const Brand& brand, ShellPort& shell)
    : brand(brand),
      shell(shell),
      branding(brand),
      proxy(brand.userAgent, {}, &bodySlots()),
      signIn(
          shell, brand, [this] { return branding.current(); }, keycloak),
      saves(8, cleanedSavesJournal(brand)),
      bridge(relay::HlsBridgeOptions{
          [&shell](const Json& payload) { shell.emitEvent("hls:bridge:fetch", payload); },
          relay::hlsFetchLan, net::isLocalApplianceHost}),
      tunnel(relay::ConferenceTunnelOptions{
          [&shell](const Json& payload) { shell.emitEvent("conf:tunnel", payload); },
          peerIsOwnUser}),
      secrets(makeLibsecretBackend()),
      updater(updaterConfig(brand, shell)) {}

}  // namespace lumeno
