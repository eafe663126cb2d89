#pragma once

#include <string>

namespace lumeno::update {

// The running program as the system reports it (/proc/self/exe).
std::string runningExecutablePath();

// The executable an update replaces: `executablePath` with symbolic links resolved. A
// development build, and any program started from inside the build tree `buildTree`, is
// refused with "running a development build — self-update unavailable" (MethodError).
std::string currentInstallTarget(const std::string& executablePath, bool developmentBuild,
                                 const std::string& buildTree);

// currentInstallTarget for this process and the way it was built.
std::string currentInstallTarget();

}  // namespace lumeno::update
