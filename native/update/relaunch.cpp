/*
 * Tests that the file can be executed before handing it to startDetached, so a missing program is
 * reported at once and not after the delay.
 */
#include "update/relaunch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diag/detached_process.h"

namespace lumeno::update {

std::string relaunchDetached(const std::string& path, std::chrono::milliseconds delay) {
  if (::access(path.c_str(), X_OK) != 0) return "exec " + path + ": " + std::strerror(errno);
  return startDetached(DetachedPlan{delay, {{path}}});
}

}  // namespace lumeno::update
