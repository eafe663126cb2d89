#pragma once

#include <functional>
#include <string>

namespace lumeno {

// Where the process environment comes from; tests hand in their own.
using EnvLookup = std::function<std::string(const char* name)>;

// The process environment: empty for unset variables.
std::string processEnv(const char* name);

// The user's home folder: $HOME, else the password database; empty when unknown.
std::string homeDir(const EnvLookup& env = processEnv);

// $TMPDIR when set, else "/tmp".
std::string tempDir(const EnvLookup& env = processEnv);

// The user's downloads folder: $XDG_DOWNLOAD_DIR, the user-dirs files, the usual localised
// folder names under home, and finally the temporary folder. Never fails.
std::string downloadsDir(const EnvLookup& env = processEnv);

}  // namespace lumeno
