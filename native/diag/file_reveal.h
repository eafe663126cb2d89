#pragma once

#include <string>

#include "diag/detached_process.h"

namespace lumeno {

class ShellPort;

// "file://" URI of an absolute path, every byte outside the unreserved set and "/"
// percent-encoded (so it is safe inside a D-Bus argument of any tool).
std::string fileUri(const std::string& absolutePath);

// Shows the file selected in the desktop's file manager through the freedesktop FileManager1
// D-Bus interface; when that fails, opens the containing folder with xdg-open.
DetachedPlan revealPlan(const std::string& path);

// Starts the reveal without waiting; a failure to start goes to the shell's own log.
void revealInFileManager(const std::string& path, ShellPort& shell);

}  // namespace lumeno
