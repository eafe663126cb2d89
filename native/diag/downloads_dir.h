#pragma once

#include <string>

#include "common/env.h"

namespace lumeno {

// The user's home folder: $HOME, else the password database; empty when unknown.
std::string homeDir(const EnvLookup& env = processEnv);

// $TMPDIR when set, else "/tmp".
std::string tempDir(const EnvLookup& env = processEnv);

// The user's downloads folder: $XDG_DOWNLOAD_DIR, the user-dirs files, the usual localised
// folder names under home, and finally the temporary folder. Never fails.
std::string downloadsDir(const EnvLookup& env = processEnv);

}  // namespace lumeno
