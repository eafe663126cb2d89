/*
 * Builds the table of named calls the page can make. Each bind function ties a group of names to
 * lambdas that forward to services or helpers, and gives each name a lane according to whether it
 * may block. BoundMethods creates the services, then fills the table with lambdas holding
 * references into them, so the services must stay alive while calls can run. The onClose hooks cut
 * long waits short when the application closes. A failure meant for the page is thrown as
 * MethodError.
 */
#include "app/methods.h"

#include <algorithm>
#include <chrono>

#include "app/app_services.h"
#include "app/core_methods.h"
#include "app/x11_capture.h"
#include "common/body_slots.h"
#include "common/strfmt.h"
#include "diag/downloads_dir.h"
#include "diag/file_reveal.h"
#include "diag/file_saver.h"
#include "diag/log_export.h"
#include "diag/log_ring.h"
#include "lan/local_device.h"
#include "lan/mdns_browse.h"
#include "lan/subnet_scan.h"

namespace lumeno {

namespace {

// Reported by GetPlatform and also the tail of device_id, so changing it changes the identity the
// page gets.
const char* const kPlatform = "linux";

// Quick: answers from memory or a short local step. Waiting: may wait on the network, the
// user, a D-Bus service or a large file.
constexpr Lane kQuick = Lane::Quick;
constexpr Lane kWaiting = Lane::Waiting;

void bindCore(MethodTable& table, AppServices& s) {
  table.bind("AesCbcDecrypt", kQuick, [](const std::string& data, const std::string& key) {
    return aesCbcDecrypt(data, key);
  });
  table.bind("GetEnv", kQuick, [] { return getEnv(processEnv); });
  table.bind("GetDeviceInfo", kQuick, [] { return deviceInfo(machineHostName(), kPlatform); });
  table.bind("GetPlatform", kQuick, [] { return std::string(kPlatform); });
  table.bind("SetBranding", kQuick,
             [&s](std::string appName, std::string background, std::string card, std::string text,
                  std::string mutedText) {
               // The initializer is positional: the arguments must keep the order of
               // BrowserBrand's fields. Values are stored as received and checked only when
               // current() reads them.
               s.branding.set(BrowserBrand{std::move(appName), std::move(background),
                                           std::move(card), std::move(text), std::move(mutedText)});
             });
  table.bind("LinuxSessionType", kQuick, [] { return linuxSessionType(processEnv); });
  table.bind("X11ScreenFrame", kQuick, [](std::int64_t maxWidth, std::int64_t quality) {
    // Asked on each call; outside an X11 session the page gets an empty string and no capture is
    // tried.
    if (linuxSessionType(processEnv) != "x11") return std::string();
    return x11ScreenFrame(maxWidth, quality);
  });
  // The engine offers no capture choice of its own here; the page captures through X11ScreenFrame.
  table.bind("ScreenShareMode", kQuick, [](const std::string&) {});
}

void bindDiag(MethodTable& table, AppServices& s) {
  // A local reference, but lambdas capturing it by reference refer to the port itself, so they
  // stay valid after bindDiag returns.
  ShellPort& shell = s.shell;
  table.bind("GetGoLogs", kQuick, [] { return goLogText(); });
  table.bind("SaveLogs", kWaiting, [&shell](const std::string& text, const Json& metadata) {
    return saveLogs(downloadsDir(), text, metadata, shell);
  });
  table.bind("RevealPath", kQuick, [&shell](const std::string& path) {
    if (!path.empty()) revealInFileManager(path, shell);
  });

  // The shared last step of both ways to save: show the file, log it in two places and hand back
  // the path. The lambdas that use it take a copy, since this local ends with bindDiag.
  auto announce = [&shell](const SavedFile& saved) {
    revealInFileManager(saved.path, shell);
    goLogPush("INFO", "SaveFile: wrote %zu bytes to %s", saved.size, saved.path.c_str());
    shell.shellLog(strfmt("SaveFile: wrote %zu bytes to %s", saved.size, saved.path.c_str()));
    return saved.path;
  };
  table.bind("SaveFile", kWaiting,
             [announce](const std::string& name, const std::string& contentB64) {
               return announce(saveBase64File(downloadsDir(), name, contentB64));
             });
  // Large exports: SaveFileStart(name) -> id, SaveFileAppend(id, base64 piece) in order,
  // then SaveFileFinish(id) -> path, or SaveFileCancel(id).
  table.bind("SaveFileStart", kQuick,
             [&s](const std::string& name) { return s.saves.start(downloadsDir(), name); });
  table.bind("SaveFileAppend", kQuick, [&s](const std::string& id, const std::string& pieceB64) {
    s.saves.append(id, pieceB64);
  });
  table.bind("SaveFileFinish", kQuick,
             [&s, announce](const std::string& id) { return announce(s.saves.finish(id)); });
  table.bind("SaveFileCancel", kQuick, [&s](const std::string& id) { s.saves.cancel(id); });
}

void bindLan(MethodTable& table, AppServices& s) {
  table.bind("DiscoverLocalDevices", kWaiting, [](std::int64_t timeoutMs) {
    try {
      return lan::toJson(lan::discoverLocalDevices(timeoutMs));
    } catch (const std::runtime_error& e) {
      // Rethrown with the same text as MethodError, the type whose words are meant for the page;
      // exceptions not derived from runtime_error pass through unchanged.
      throw MethodError(e.what());
    }
  });
  // The user agent is built once, at binding, and kept in the lambda: slug "demo" gives
  // "demo-SubnetScan".
  table.bind("ScanSubnet", kWaiting,
             [userAgent = s.brand.slug + "-SubnetScan"](const std::string& target,
                                                        std::int64_t timeoutMs) {
               try {
                 return lan::toScanResult(
                     lan::scanSubnet(target, timeoutMs, lan::httpApplianceProbe(userAgent)));
               } catch (const std::runtime_error& e) {
                 throw MethodError(e.what());
               }
             });
}

void bindNet(MethodTable& table, AppServices& s) {
  table.bind(
      "ApiRequest", kWaiting,
      [&s](const std::string& method, const std::string& url, const StringMap& headers,
           const std::string& body) { return s.proxy.apiRequest(method, url, headers, body); });
  table.bind("LocalApiRequest", kWaiting,
             [&s](const std::string& method, const std::string& url, const StringMap& headers,
                  const std::string& bodyB64) {
               return s.proxy.localApiRequest(method, url, headers, bodyB64);
             });
  table.bind("LocalProbe", kWaiting, [&s](const std::string& url, std::int64_t timeoutMs) {
    return s.proxy.localProbe(url, timeoutMs);
  });
  table.bind("ProbeWebSocket", kWaiting,
             [&s](const std::string& url) { return s.proxy.probeWebSocket(url); });

  table.bind(
      "KeycloakAuthorize", kWaiting,
      [&s](const std::string& serverUrl, const std::string& realm, const std::string& clientId) {
        return s.signIn.authorize(serverUrl, realm, clientId);
      });
  // A sign-in waits up to five minutes for the browser; closing must not wait with it.
  table.onClose([&s] { s.signIn.cancel(); });
  // Quick, so it does not share a lane with the authorize call it has to end. It may arrive with
  // no sign-in pending, as may the close hook.
  table.bind("KeycloakAuthorizeCancel", kQuick, [&s] { s.signIn.cancel(); });
  table.bind("KeycloakTokenRequest", kWaiting,
             [&s](const std::string& serverUrl, const std::string& realm, const std::string& form) {
               return s.keycloak.tokenRequest(serverUrl, realm, form);
             });
  table.bind(
      "KeycloakUserInfo", kWaiting,
      [&s](const std::string& serverUrl, const std::string& realm, const std::string& accessToken) {
        return s.keycloak.userInfo(serverUrl, realm, accessToken);
      });
  table.bind("KeycloakLogout", kWaiting,
             [&s](const std::string& serverUrl, const std::string& realm,
                  const std::string& clientId, const std::string& refreshToken) {
               return s.keycloak.logout(serverUrl, realm, clientId, refreshToken);
             });
}

// Bridge and tunnel both work in two directions: their events go to the page through the callbacks
// set in AppServices, and the page comes back through these calls, naming the request or session
// by its id.
void bindRelay(MethodTable& table, AppServices& s) {
  table.bind("HlsBridgeStart", kQuick, [&s] { return s.bridge.start(); });
  table.bind("HlsBridgeRegisterLocal", kQuick,
             [&s](const std::string& baseUrl, const std::string& bearer) {
               return s.bridge.registerLocal(baseUrl, bearer);
             });
  table.bind("HlsBridgeRegisterCloud", kQuick,
             [&s](const std::string& baseUrl) { return s.bridge.registerCloud(baseUrl); });
  table.bind("HlsBridgeUnregister", kQuick,
             [&s](const std::string& sessionId) { s.bridge.unregister(sessionId); });
  table.bind(
      "HlsBridgeDeliver", kQuick,
      [&s](const std::string& reqId, int status, const std::string& contentType,
           const std::string& bodyB64) { s.bridge.deliver(reqId, status, contentType, bodyB64); });
  table.bind("ConferenceTunnelListen", kQuick, [&s] { return s.tunnel.listen(); });
  table.bind("ConferenceTunnelWrite", kQuick,
             [&s](const std::string& sessionId, const std::string& dataB64) {
               return s.tunnel.write(sessionId, dataB64);
             });
  table.bind("ConferenceTunnelClose", kQuick,
             [&s](const std::string& sessionId) { s.tunnel.close(sessionId); });
}

// All four use the Waiting lane, because the store sits on libsecret, which talks to a D-Bus
// service that may ask the user to unlock it.
void bindSecrets(MethodTable& table, AppServices& s) {
  table.bind("SecureStoreGet", kWaiting, [&s](const std::string& key) {
    auto value = s.secrets.get(key);
    // A missing key becomes JSON null, which the page can tell from a stored empty string.
    return value ? Json(*value) : Json(nullptr);
  });
  table.bind("SecureStoreSet", kWaiting,
             [&s](const std::string& key, const std::string& value) { s.secrets.set(key, value); });
  table.bind("SecureStoreDelete", kWaiting,
             [&s](const std::string& key) { s.secrets.remove(key); });
  table.bind("SecureStoreBackend", kWaiting, [&s] { return s.secrets.backendName(); });
}

// The check compares against the build number the page passes in, and the page also supplies the
// URL and SHA-256 for the download. Progress is Quick, so it can be asked for while a download
// occupies the Waiting lane.
void bindUpdate(MethodTable& table, AppServices& s) {
  table.bind("CheckForAppUpdate", kWaiting,
             [&s](std::int64_t currentBuild) { return s.updater.check(currentBuild).toJson(); });
  table.bind("DownloadAndApplyUpdate", kWaiting,
             [&s](const std::string& url, const std::string& sha256) {
               s.updater.downloadAndApply(url, sha256);
             });
  table.bind("GetUpdateProgress", kQuick, [&s] { return s.updater.progress(); });
}

// DebugEmitEvent(name, payloadJson) pushes a named event to the page exactly as the services
// do; DebugQuit() quits the way the updater does; DebugSleep(ms) holds its call, to show that
// calls do not wait for each other; DebugBodySlots() counts the large bodies still waiting to
// be read, so tests can see that none are left behind.
void bindDebug(MethodTable& table, AppServices& s) {
  table.bind("DebugEmitEvent", kQuick, [&s](const std::string& name, const std::string& payload) {
    // With exceptions off, bad input gives a discarded value, which the next line turns into a
    // MethodError with its own text.
    Json parsed = Json::parse(payload, nullptr, false);
    if (parsed.is_discarded()) throw MethodError("payload is not JSON");
    s.shell.emitEvent(name, parsed);
  });
  table.bind("DebugQuit", kQuick, [&s] { s.shell.quit(); });
  table.bind("DebugBodySlots", kQuick, [] {
    auto stats = bodySlots().stats();
    return Json{{"count", stats.count}, {"bytes", stats.bytes}};
  });
  table.bind("DebugSleep", kWaiting, [&s](std::int64_t ms) {
    // Limited to 0 to 60000 ms, so -5 does not wait and 90000 waits a minute. Closing ends it
    // sooner; the result is ignored because the call has nothing left to do either way.
    s.closing.sleepFor(std::chrono::milliseconds(std::clamp<std::int64_t>(ms, 0, 60000)));
  });
  // Without this, a sleeping call could hold up dispatcher.join() in main for up to a minute.
  table.onClose([&s] { s.closing.raise(); });
}

}  // namespace

BoundMethods::BoundMethods(const Brand& brand, ShellPort& shell, bool debugHooks)
    : services_(std::make_unique<AppServices>(brand, shell)) {
  // The services exist by now, as the initializer list ran first; the lambdas keep references into
  // *services_, whose heap address stays fixed.
  bindAllMethods(table_, *services_, debugHooks);
}

// Defined here because destroying the unique_ptr needs the full AppServices type, which this
// source includes.
BoundMethods::~BoundMethods() = default;

void bindAllMethods(MethodTable& table, AppServices& services, bool debugHooks) {
  bindCore(table, services);
  bindDiag(table, services);
  bindLan(table, services);
  bindNet(table, services);
  bindRelay(table, services);
  bindSecrets(table, services);
  bindUpdate(table, services);
  // With the flag off, the Debug names are left out of the table altogether instead of being
  // refused when called.
  if (debugHooks) bindDebug(table, services);
}

}  // namespace lumeno
