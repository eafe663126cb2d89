#include "app/window_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/json.h"
#include "diag/log_ring.h"

namespace lumeno {

namespace {

constexpr int kMinWidth = 900;
constexpr int kMinHeight = 600;
constexpr int kMaxSide = 10000;

bool makeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates every missing folder of an absolute path.
bool makeDirs(const std::string& path) {
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos;
       pos = path.find('/', pos + 1)) {
    if (!makeDir(path.substr(0, pos))) return false;
  }
  return makeDir(path);
}

}  // namespace

std::optional<std::string> windowStatePath(const std::string& configDirName, const EnvLookup& env) {
  std::string base;
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    base = *xdg;
  } else if (auto home = env("HOME"); home && !home->empty() && home->front() == '/') {
    base = *home + "/.config";
  } else {
    return std::nullopt;
  }
  if (configDirName.empty() || configDirName.find('/') != std::string::npos) return std::nullopt;
  std::string dir = base + "/" + configDirName;
  if (!makeDirs(dir)) return std::nullopt;
  return dir + "/window.json";
}

std::optional<WindowState> loadWindowState(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  Json doc = Json::parse(text.str(), nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto readInt = [&](const char* key) -> std::optional<long long> {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<long long>();
  };
  auto width = readInt("width");
  auto height = readInt("height");
  if (!width || !height) return std::nullopt;
  if (*width < kMinWidth || *width > kMaxSide || *height < kMinHeight || *height > kMaxSide) {
    return std::nullopt;
  }
  return WindowState{static_cast<int>(*width), static_cast<int>(*height)};
}

bool saveWindowState(const std::string& path, WindowState state) {
  // Keys in this order, compact: the file format other builds read and write.
  std::string text = "{\"width\":" + std::to_string(state.width) +
                     ",\"height\":" + std::to_string(state.height) + "}";
  // Replace the file in one step so that a crash mid-write never leaves half a file behind.
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0644) == 0 &&
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

void applyStartupWindowSize(WindowControl& window, const std::optional<std::string>& statePath) {
  if (statePath) {
    if (auto saved = loadWindowState(*statePath)) {
      window.setSize(saved->width, saved->height);
      window.center();
      goLogPush("INFO", "window restored to %dx%d", saved->width, saved->height);
      return;
    }
  }
  auto screens = window.screens();
  if (!screens || screens->empty()) return;
  const ScreenInfo* chosen = &screens->front();
  for (const auto& screen : *screens) {
    if (screen.isCurrent) {
      chosen = &screen;
      break;
    }
  }
  int width = std::max(chosen->width * 85 / 100, kMinWidth);
  int height = std::max(chosen->height * 85 / 100, kMinHeight);
  window.setSize(width, height);
  window.center();
  goLogPush("INFO", "window sized to 85%% of screen: %dx%d", width, height);
}

void persistWindowSize(WindowControl& window, const std::optional<std::string>& statePath) {
  if (!statePath || window.isFullScreen()) return;
  WindowState state = window.size();
  if (state.width < kMinWidth || state.height < kMinHeight) return;
  saveWindowState(*statePath, state);
}

}  // namespace lumeno
