#pragma once

#include <chrono>
#include <optional>

namespace lumeno {

// What to do when the page's renderer process has ended: bring the page back at once, or,
// when it died again shortly after the last time, ask the user first instead of looping.
class CrashPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Action { Reload, Ask };

  explicit CrashPolicy(Clock::duration window = std::chrono::seconds(30)) : window_(window) {}

  Action onCrash(Clock::time_point now) {
    bool again = last_ && now - *last_ < window_;
    last_ = now;
    return again ? Action::Ask : Action::Reload;
  }

 private:
  Clock::duration window_;
  std::optional<Clock::time_point> last_;
};

}  // namespace lumeno
