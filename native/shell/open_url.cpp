/*
 * Starts a browser on a web address as a separate process. openInBrowser checks the URL before it
 * picks the program, then passes both to the spawner. Errors travel back as text, and an empty
 * string means the program was started.
 */
#include "shell/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

extern char** environ;

namespace lumeno {

bool isBrowserUrl(const std::string& url) {
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t schemeEnd = 0;
  if (lower.rfind("http://", 0) == 0) {
    schemeEnd = 7;
  } else if (lower.rfind("https://", 0) == 0) {
    schemeEnd = 8;
  } else {
    return false;
  }
  if (url.size() == schemeEnd || url[schemeEnd] == '/') return false;
  return std::none_of(url.begin(), url.end(),
                      [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

std::string spawnDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: the browser outlives us and never gets our terminal's signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return "failed to start " + argv[0] + ": " + std::strerror(rc);
  // Reaps the child when it exits, so no zombie stays behind and the caller need not wait.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return {};
}

std::string openInBrowser(const std::string& url, const EnvLookup& env,
                          const ProcessSpawner& spawn) {
  if (!isBrowserUrl(url)) return "refusing to open a URL that is not http or https";
  std::string program = "xdg-open";
  if (auto browser = env("BROWSER"); browser && !browser->empty()) program = *browser;
  return spawn({program, url});
}

}  // namespace lumeno
