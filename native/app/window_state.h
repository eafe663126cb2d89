#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumeno {

struct WindowState {
  int width = 0;
  int height = 0;
};

struct ScreenInfo {
  int width = 0;  // logical pixels
  int height = 0;
  bool isCurrent = false;
};

// The window operations the start-up sizing and the exit save need from the shell.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void setSize(int width, int height) = 0;
  virtual void center() = 0;
  // nullopt when the shell cannot list the screens.
  virtual std::optional<std::vector<ScreenInfo>> screens() = 0;
  virtual WindowState size() = 0;
  virtual bool isFullScreen() = 0;
};

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment, for production callers.
std::optional<std::string> processEnv(const std::string& name);

// <user configuration folder>/<configDirName>/window.json, creating the folder (0755).
// The configuration folder is $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
// Returns nullopt when no folder can be found or created.
std::optional<std::string> windowStatePath(const std::string& configDirName, const EnvLookup& env);

// The saved size when the file reads, decodes and lies within 900..10000 x 600..10000.
std::optional<WindowState> loadWindowState(const std::string& path);

// Writes {"width":W,"height":H} over the file (0644). Returns false on any failure.
bool saveWindowState(const std::string& path, WindowState state);

// Sizes the window at start: the saved size when usable, else 85 % of the current screen.
void applyStartupWindowSize(WindowControl& window, const std::optional<std::string>& statePath);

// Saves the window size at exit unless the window is full-screen or below the minimum.
void persistWindowSize(WindowControl& window, const std::optional<std::string>& statePath);

}  // namespace lumeno
