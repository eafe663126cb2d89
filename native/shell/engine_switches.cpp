/*
 * Turns the presence of a GPU render node into engine switches and window environment settings,
 * both empty when there is one.
 */
#include "shell/engine_switches.h"

#include <system_error>

namespace lumeno {

std::vector<std::string> engineSwitches(bool hasGpu) {
  if (hasGpu) return {};
  return {"--disable-gpu", "--in-process-gpu"};
}

std::vector<std::pair<std::string, std::string>> windowRenderingEnv(bool hasGpu) {
  if (hasGpu) return {};
  return {{"QT_QUICK_BACKEND", "software"}, {"QT_XCB_GL_INTEGRATION", "none"}};
}

bool hasGpuRenderNode(const std::filesystem::path& driDir) {
  std::error_code error;
  // A missing or unreadable directory sets error instead of throwing, so the answer is false.
  for (std::filesystem::directory_iterator it(driDir, error), end; !error && it != end;
       it.increment(error)) {
    // Matches the prefix only: renderD128 counts, card0 does not.
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace lumeno
