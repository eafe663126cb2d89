#pragma once

#include <optional>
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

}  // namespace lumeno
