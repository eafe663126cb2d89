/*
 * Keeps one process-wide list of callbacks behind a mutex.
 */
#include "common/exit_hooks.h"

#include <mutex>
#include <vector>

namespace lumeno {
namespace {

std::mutex hooksMu;

std::vector<std::function<void()>>& hooks() {
  static std::vector<std::function<void()>> list;
  return list;
}

}  // namespace

void atOrderlyExit(std::function<void()> hook) {
  std::lock_guard lock(hooksMu);
  hooks().push_back(std::move(hook));
}

void runOrderlyExitHooks() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(hooksMu);
    // Taking the list empties it and lets hooks run unlocked, so one may add another.
    due.swap(hooks());
  }
  for (auto& hook : due) hook();
}

}  // namespace lumeno
