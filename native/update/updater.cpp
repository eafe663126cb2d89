/*
 * Checks for a newer build, downloads the package and either swaps it in or leaves it for a manual
 * install. check stores an offer of URL, digest and platform; downloadAndApply accepts only a
 * package matching that offer and picks the route by its platform. Both routes run download, then
 * verify, and touch the final location only afterwards. Install steps report failure through fail,
 * which publishes the error and throws. The offer has its own mutex, the progress locks itself so
 * it can be polled meanwhile, and an atomic flag admits one install at a time.
 */
#include "update/updater.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <regex>
#include <thread>

#include "common/method_table.h"
#include "common/strfmt.h"
#include "diag/log_ring.h"
#include "diag/url_redact.h"
#include "update/find_executable.h"
#include "update/package_url.h"
#include "update/update_trace.h"
#include "update/zip_extract.h"

namespace lumeno::update {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kManifestLimit = 1048576;
constexpr int kMaxRedirects = 10;

std::string trimSpace(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string errnoText(const std::string& op, const std::string& path, int error) {
  return op + " " + path + ": " + std::strerror(error);
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Closes and deletes a file on every way out of a scope.
class FileGuard {
 public:
  FileGuard(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // A descriptor already closed through close() is -1 and is not closed twice; the unlink still
  // runs and deletes the file unless keep() has emptied the path.
  ~FileGuard() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  int fd() const { return fd_; }
  // Closes now; returns the errno of a failed close, 0 on success.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }
  void keep() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
};

// Deletes a folder with its contents on every way out of a scope, ignoring errors since a
// destructor must not throw.
class FolderGuard {
 public:
  explicit FolderGuard(std::string path) : path_(std::move(path)) {}
  ~FolderGuard() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;

 private:
  std::string path_;
};

using DigestPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Finalises the context, so no more data can be added to it afterwards. Each byte becomes two
// lower-case digits, 10 giving "0a", so a SHA-256 digest comes out as 64 characters.
std::string hexDigest(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += strfmt("%02x", digest[i]);
  return hex;
}

}  // namespace

void UpdateProgress::setPhase(const std::string& phase) {
  std::lock_guard lock(mu_);
  phase_ = phase;
}
void UpdateProgress::setPercent(int percent) {
  std::lock_guard lock(mu_);
  percent_ = percent;
}
void UpdateProgress::setError(const std::string& error) {
  std::lock_guard lock(mu_);
  error_ = error;
}
void UpdateProgress::setFile(const std::string& file) {
  std::lock_guard lock(mu_);
  file_ = file;
}
Json UpdateProgress::snapshot() const {
  std::lock_guard lock(mu_);
  return Json{{"phase", phase_.value_or("idle")},
              {"percent", percent_},
              {"error", error_},
              {"file", file_}};
}

// Compares without regard to case or surrounding blanks, so " ABCD " matches "abcd". An empty
// expected digest never matches: a manifest without a sha256 cannot pass verification.
bool digestMatches(const std::string& expected, const std::string& actualLowerHex) {
  std::string wanted = lower(trimSpace(expected));
  return !wanted.empty() && wanted == lower(actualLowerHex);
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

void Updater::setPhase(const std::string& phase) {
  progress_.setPhase(phase);
  goLogPush("INFO", "updater: phase=%s", phase.c_str());
  trace("phase=" + phase);
}

void Updater::trace(const std::string& message) {
  if (!config_.tracePath.empty()) appendUpdateTrace(config_.tracePath, message);
}

// Sets the error text before the phase, so a poller that sees "error" also finds the reason. It
// does not return: the throw ends the caller's step, so the code after a fail call may assume
// success. traceError governs only the message line; the phase change is traced either way.
void Updater::fail(const std::string& error, bool traceError) {
  progress_.setError(error);
  setPhase("error");
  goLogPush("ERRO", "updater: %s", error.c_str());
  if (traceError) trace("error: " + error);
  throw MethodError(error);
}

// Removes the previous copies and staging folders of earlier installs beside the executable. For a
// target named app, app.old-1700000000 and .kv-update-1700000000 both go. Without an install
// target there is no folder to search, and an entry that cannot be removed is skipped.
void Updater::cleanupLeftovers() {
  std::string target;
  try {
    target = config_.installTarget();
  } catch (const std::exception&) {
    return;
  }
  fs::path folder = fs::path(target).parent_path();
  std::string oldPrefix = fs::path(target).filename().string() + ".old-";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(oldPrefix, 0) == 0 || name.rfind(".kv-update-", 0) == 0) {
      std::error_code removeError;
      fs::remove_all(it->path(), removeError);
    }
  }
}

std::string Updater::currentPlatform() {
  // Tested before installTarget is called, so that a failure there cannot turn a Flatpak into the
  // portable platform.
  if (!envValue(config_.env, "FLATPAK_ID").empty()) return kFlatpakPlatform;
  try {
    return platformKey(config_.env, config_.manualInstall(config_.installTarget()));
  } catch (const std::exception&) {
    // A development build: the apply says why it cannot update.
    return kPortablePlatform;
  }
}

// The manifest names the package and its digest, so it is fetched over https only, every
// redirect hop included.
std::string Updater::fetchManifest() {
  std::string current = envValue(config_.env, "LUMENO_UPDATE_MANIFEST");
  if (current.empty()) current = config_.brandManifestUrl;
  // Redirects are followed by hand so each hop passes the URL check. Hop counts from 0, so the
  // first request plus ten redirects are allowed and an eleventh redirect is refused. A redirect
  // status without a Location falls through and is reported as an HTTP error.
  for (int hop = 0;; ++hop) {
    if (!allowedUpdateUrl(current))
      throw MethodError("manifest fetch failed: " + redactURLForLog(current) +
                        " refused: the manifest is fetched over https only");
    net::HttpRequest request;
    request.url = current;
    request.headers = {{"Cache-Control", "no-cache"}, {"User-Agent", config_.slug + "-Updater"}};
    request.timeout = config_.manifestTimeout;
    request.maxBody = kManifestLimit;
    request.followRedirects = false;
    net::HttpResponse response;
    try {
      response = config_.http(request);
    } catch (const net::HttpError& e) {
      throw MethodError(std::string("manifest fetch failed: ") + e.what());
    }
    if (isRedirect(response.status) && !response.header("Location").empty()) {
      if (hop == kMaxRedirects)
        throw MethodError("manifest fetch failed: stopped after 10 redirects");
      current = resolveLocation(current, response.header("Location"));
      continue;
    }
    if (response.status != 200) throw MethodError(strfmt("manifest HTTP %d", response.status));
    if (!response.bodyError.empty()) throw MethodError(response.bodyError);
    return response.body;
  }
}

UpdateCheckResult Updater::check(std::int64_t currentBuild) {
  cleanupLeftovers();
  // The network call and the parsing happen before offerMu_ is taken, so neither holds up a thread
  // that compares an offer; if either throws, the earlier offer stays as it was.
  std::string body = fetchManifest();
  std::string platform = currentPlatform();
  UpdateCheckResult result = evaluateManifest(parseManifest(body), currentBuild, platform);
  {
    // Only a newer build is ever installed; a check that finds none withdraws an earlier offer.
    std::lock_guard lock(offerMu_);
    if (result.available)
      offer_ = Offer{result.url, result.sha256, platform};
    else
      offer_.reset();
  }
  goLogPush("INFO", "updater: check current=%lld manifest=%lld (%s build=%lld) available=%s",
            static_cast<long long>(currentBuild), static_cast<long long>(result.manifestBuild),
            platform.c_str(), static_cast<long long>(result.platformBuild),
            result.available ? "true" : "false");
  return result;
}

// The URL must equal the offered one exactly, while the digest is compared trimmed and
// lower-cased. The result is carried out of the locked block, so fail runs without holding
// offerMu_.
void Updater::requireOffered(const std::string& url, const std::string& sha256, bool traceError) {
  bool offered = false;
  {
    std::lock_guard lock(offerMu_);
    offered = offer_ && !offer_->url.empty() && offer_->url == url &&
              lower(trimSpace(offer_->sha256)) == lower(trimSpace(sha256));
  }
  if (!offered)
    fail("update refused: the package is not the one offered by the last update check", traceError);
  if (!allowedUpdateUrl(url))
    fail("update refused: packages are downloaded over https only", traceError);
}

std::string Updater::download(const std::string& url, int fd, bool traceError) {
  // One deadline covers the whole chain: each request gets only the time left, so with ten minutes
  // allowed and two spent on a redirect, the next hop gets eight.
  auto deadline = std::chrono::steady_clock::now() + config_.downloadTimeout;
  std::string current = url;
  for (int hop = 0;; ++hop) {
    if (hop > 0 && !allowedUpdateUrl(current))
      fail("download failed: redirect to " + redactURLForLog(current) +
               " refused: packages are downloaded over https only",
           traceError);

    // Each hop starts the copy afresh: only the final answer's body is the package.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0)
      fail("download interrupted: " + std::string(std::strerror(errno)), traceError);
    // A fresh context for each hop keeps the body of a redirect answer out of the package's
    // digest.
    DigestPtr digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
    std::int64_t written = 0;
    std::int64_t total = -1;
    std::string writeError;
    progress_.setPercent(0);

    net::HttpRequest request;
    request.url = current;
    request.headers = {{"User-Agent", config_.slug + "-Updater"}};
    request.followRedirects = false;
    request.maxBody = std::numeric_limits<std::size_t>::max();
    request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Stays put while the total is unknown (-1). With 50 of 200 bytes written it gives 25, and the
    // cap keeps it at 100 when more arrives than was announced.
    auto updatePercent = [&] {
      if (total > 0)
        progress_.setPercent(static_cast<int>(std::min<std::int64_t>(written * 100 / total, 100)));
    };
    request.onProgress = [&](std::size_t, std::size_t announced) {
      if (announced == 0) return;
      total = static_cast<std::int64_t>(announced);
      updatePercent();
    };
    request.onBody = [&](const char* data, std::size_t size) {
      std::size_t done = 0;
      // write may accept only part of a chunk or be interrupted by a signal, so it repeats until
      // the whole chunk is written. The digest and the byte count move on only after that.
      while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          writeError = std::strerror(errno);
          return false;
        }
        done += static_cast<std::size_t>(n);
      }
      EVP_DigestUpdate(digest.get(), data, size);
      written += static_cast<std::int64_t>(size);
      updatePercent();
      return true;
    };

    net::HttpResponse response;
    try {
      response = config_.http(request);
    } catch (const net::HttpInvalidRequest& e) {
      fail(e.what(), traceError);
    } catch (const net::HttpError& e) {
      fail(std::string("download failed: ") + e.what(), traceError);
    }
    if (isRedirect(response.status) && !response.header("Location").empty()) {
      if (hop == kMaxRedirects) fail("download failed: stopped after 10 redirects", traceError);
      current = resolveLocation(current, response.header("Location"));
      continue;
    }
    // A local write failure is reported ahead of the status and body errors, since it is the cause
    // when onBody has stopped the transfer.
    if (!writeError.empty()) fail("download interrupted: " + writeError, traceError);
    if (response.status != 200) fail(strfmt("download HTTP %d", response.status), traceError);
    if (!response.bodyError.empty())
      fail("download interrupted: " + response.bodyError, traceError);
    return hexDigest(digest.get());
  }
}

void Updater::verify(const std::string& expected, const std::string& actual, bool traceError) {
  if (!digestMatches(expected, actual))
    fail(strfmt("checksum mismatch: manifest %s, downloaded %s", expected.c_str(), actual.c_str()),
         traceError);
}

void Updater::downloadAndApply(const std::string& url, const std::string& sha256) {
  // A second install would race the first over the same files; it is refused without touching
  // the progress the first one reports.
  if (running_.exchange(true)) throw MethodError("an update is already running");
  // Clears the flag on every exit, including the throws from fail.
  struct Running {
    std::atomic<bool>& flag;
    ~Running() { flag = false; }
  } running{running_};

  std::string platform;
  {
    std::lock_guard lock(offerMu_);
    // Without an offer the platform only decides how the refusal is reported: requireOffered
    // throws in either route.
    platform = offer_ ? offer_->platform : platformKey(config_.env, false);
  }
  if (platform == kFlatpakPlatform)
    downloadBundle(url, sha256, Bundle{".flatpak", "flatpak bundle", false});
  else if (platform == kDebPlatform)
    downloadBundle(url, sha256, Bundle{".deb", "package", true});
  else
    applyInPlace(url, sha256);
}

void Updater::applyInPlace(const std::string& url, const std::string& sha256) {
  progress_.setError("");
  progress_.setPercent(0);
  trace("start: " + redactURLForLog(url));
  requireOffered(url, sha256, true);

  std::string target;
  try {
    target = config_.installTarget();
  } catch (const std::exception& e) {
    fail(e.what());
  }
  fs::path installDir = fs::path(target).parent_path();

  setPhase("downloading");
  std::string pattern = (fs::path(tempDir(config_.env)) / "kv-desktop-update-XXXXXX.zip").string();
  std::string tempPath = pattern;
  // The 4 is the length of the .zip suffix that follows the Xs; the call fills in tempPath, while
  // pattern stays readable for the error message.
  int fd = ::mkostemps(tempPath.data(), 4, O_CLOEXEC);
  if (fd < 0) fail(errnoText("open", pattern, errno));
  FileGuard temp(fd, tempPath);

  std::string digest = download(url, temp.fd(), true);
  // Closed and checked before verification, because a write error can surface as late as close.
  if (int error = temp.close(); error != 0) fail(errnoText("close", tempPath, error));

  setPhase("verifying");
  verify(sha256, digest, true);

  setPhase("installing");
  std::string stamp = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
  // Staging lies in the install folder because rename cannot cross file systems, and the new
  // executable is later renamed from here onto the target. The mkdir doubles as an early test that
  // the folder is writable, before the current app is touched; it also fails if the name exists.
  std::string staging = (installDir / (".kv-update-" + stamp)).string();
  if (::mkdir(staging.c_str(), 0755) != 0) {
    fail(
        strfmt("cannot write next to the installed app (%s): %s \u2014 move/install the app to a "
               "user-writable location and retry, or download the update from the website",
               installDir.c_str(), errnoText("mkdir", staging, errno).c_str()));
  }
  FolderGuard stagingGuard(staging);

  try {
    extractZip(tempPath, staging);
  } catch (const std::exception& e) {
    fail(std::string("unpack failed: ") + e.what());
  }
  std::string newExecutable;
  try {
    newExecutable = findExecutable(staging, fs::path(target).filename().string());
  } catch (const std::exception& e) {
    fail(e.what());
  }

  std::string previous = target + ".old-" + stamp;
  if (::rename(target.c_str(), previous.c_str()) != 0) {
    fail("cannot move the current app aside: " +
         strfmt("rename %s %s: %s", target.c_str(), previous.c_str(), std::strerror(errno)) +
         " \u2014 if the app is installed system-wide, re-run the update with sufficient "
         "permissions or download it from the website");
  }
  if (::rename(newExecutable.c_str(), target.c_str()) != 0) {
    // Saved first, since the rename that puts the old app back may overwrite errno.
    int error = errno;
    ::rename(previous.c_str(), target.c_str());
    fail("cannot move the new app into place: " +
         strfmt("rename %s %s: %s", newExecutable.c_str(), target.c_str(), std::strerror(error)));
  }
  // The previous copy stays until the next check clears it: the running process still uses it
  // and it is the way back should the new build not start.

  setPhase("restarting");
  goLogPush("INFO", "updater: swap complete, relaunching %s", target.c_str());
  trace("swap complete: " + target + " (previous copy: " + previous + ")");
  if (std::string error = config_.relaunch(target); !error.empty())
    fail("update installed, but relaunch failed: " + error +
         " \u2014 please start the app manually");

  // quit and the delay are copied into the thread, which therefore does not depend on the updater
  // outliving it. This method returns without waiting for the delay.
  std::thread([quit = config_.quit, delay = config_.quitDelay] {
    std::this_thread::sleep_for(delay);
    quit();
  }).detach();
}

// Downloads to a .part file next to the destination and renames it only once the digest matches,
// so an unfinished download does not appear under the final name.
void Updater::downloadBundle(const std::string& url, const std::string& sha256,
                             const Bundle& bundle) {
  progress_.setError("");
  progress_.setFile("");
  progress_.setPercent(0);
  if (bundle.traceErrors) trace("start: " + redactURLForLog(url));
  requireOffered(url, sha256, bundle.traceErrors);

  // The name lands in a shell command the page shows, so it keeps to a safe alphabet.
  std::string folder = config_.downloadsFolder();
  // Drops the query and everything up to the last slash: dir/app_1.2.deb?x=1 gives app_1.2.deb. A
  // name with other characters or the wrong extension is replaced by the slug, "-update" and the
  // extension.
  std::string name = url.substr(0, url.find('?'));
  name = name.substr(name.rfind('/') + 1);
  std::string extension = bundle.extension.substr(1);
  const std::regex safeName("[A-Za-z0-9._-]+\\." + extension, std::regex::icase);
  if (!std::regex_match(name, safeName)) name = config_.slug + "-update" + bundle.extension;
  std::string destination = (fs::path(folder) / name).string();
  std::string partial = destination + ".part";

  setPhase("downloading");
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail(errnoText("open", partial, errno), bundle.traceErrors);
  FileGuard part(fd, partial);

  std::string digest = download(url, part.fd(), bundle.traceErrors);
  if (int error = part.close(); error != 0)
    fail(errnoText("close", partial, error), bundle.traceErrors);

  setPhase("verifying");
  verify(sha256, digest, bundle.traceErrors);

  if (::rename(partial.c_str(), destination.c_str()) != 0)
    fail(strfmt("rename %s %s: %s", partial.c_str(), destination.c_str(), std::strerror(errno)),
         bundle.traceErrors);
  part.keep();
  // Set before the phase, so a poller that sees "manual" can read where the file is.
  progress_.setFile(destination);
  setPhase("manual");
  goLogPush("INFO", "updater: %s saved to %s", bundle.logName.c_str(), destination.c_str());
  if (bundle.traceErrors) trace("saved for a manual install: " + destination);
}

}  // namespace lumeno::update
