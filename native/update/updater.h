#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "common/json.h"
#include "diag/downloads_dir.h"
#include "net/http_client.h"
#include "update/install_road.h"
#include "update/update_manifest.h"

namespace lumeno::update {

// What GetUpdateProgress reports; every value is read and written under one lock, so pollers
// on other threads see a consistent picture while a download runs.
class UpdateProgress {
 public:
  void setPhase(const std::string& phase);
  void setPercent(int percent);
  void setError(const std::string& error);
  void setFile(const std::string& file);
  // {"phase", "percent", "error", "file"}; a phase never set reads "idle".
  Json snapshot() const;

 private:
  mutable std::mutex mu_;
  std::optional<std::string> phase_;
  int percent_ = 0;
  std::string error_;
  std::string file_;
};

struct UpdaterConfig {
  std::string slug;
  std::string brandManifestUrl;
  EnvLookup env = processEnv;
  std::function<net::HttpResponse(const net::HttpRequest&)> http = net::httpPerform;
  // The executable to replace; throws MethodError for a development build.
  std::function<std::string()> installTarget;
  // Whether that executable must be updated by hand from the downloaded Debian package.
  std::function<bool(const std::string& executable)> manualInstall = needsManualInstall;
  // Starts the installed program once this one is gone; returns an error text, empty on success.
  std::function<std::string(const std::string& path)> relaunch;
  // Asks the shell to quit the application.
  std::function<void()> quit;
  std::function<std::string()> downloadsFolder = [] { return downloadsDir(); };
  std::string tracePath;
  std::chrono::milliseconds quitDelay{1200};
  std::chrono::milliseconds manifestTimeout{15000};
  std::chrono::milliseconds downloadTimeout{30 * 60 * 1000};
};

// The self-update: manifest check, package download and verification, the swap by renames and
// the restart. Every step is written to the trace file.
class Updater {
 public:
  explicit Updater(UpdaterConfig config);

  // CheckForAppUpdate. Throws MethodError with the page's text.
  UpdateCheckResult check(std::int64_t currentBuild);
  // DownloadAndApplyUpdate. Only the package the last successful check offered is accepted,
  // and only one runs at a time.
  void downloadAndApply(const std::string& url, const std::string& sha256);
  Json progress() const { return progress_.snapshot(); }

  // Removes copies moved aside and staging folders left by an earlier update.
  void cleanupLeftovers();

 private:
  struct Offer {
    std::string url;
    std::string sha256;
    std::string platform;  // decides the road: in place, or a package saved for the user
  };
  // A package saved to the downloads folder for the user to install.
  struct Bundle {
    std::string extension;  // ".flatpak", ".deb"
    std::string logName;    // "flatpak bundle", "package"
    bool traceErrors;
  };

  void setPhase(const std::string& phase);
  void trace(const std::string& message);
  [[noreturn]] void fail(const std::string& error, bool traceError = true);
  std::string currentPlatform();
  std::string fetchManifest();
  void requireOffered(const std::string& url, const std::string& sha256, bool traceError);
  void applyInPlace(const std::string& url, const std::string& sha256);
  // Streams the package into `fd`; returns the SHA-256 in lower-case hex, or throws through
  // fail() with the page's text.
  std::string download(const std::string& url, int fd, bool traceError);
  void verify(const std::string& expected, const std::string& actual, bool traceError);
  void downloadBundle(const std::string& url, const std::string& sha256, const Bundle& bundle);

  UpdaterConfig config_;
  UpdateProgress progress_;
  std::mutex offerMu_;
  std::optional<Offer> offer_;
  std::atomic<bool> running_{false};
};

// The digest check: case and surrounding white space of `expected` do not matter; an empty
// expectation never matches.
bool digestMatches(const std::string& expected, const std::string& actualLowerHex);

}  // namespace lumeno::update
