#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "diag/downloads_dir.h"

namespace lumeno::update {

// <user config folder>/<slug>/update.log; the user config folder is $XDG_CONFIG_HOME when it is
// an absolute path, else ~/.config; the temporary folder when neither is known.
std::string updateTracePath(const std::string& slug, const EnvLookup& env = processEnv);

// Appends "[2025-03-01 14:05:09] message\n" to the trace file, creating its folder when
// missing. A file that has grown beyond `restartBytes` is started afresh. Failures are
// silently ignored: the trace must never get in the update's way.
void appendUpdateTrace(
    const std::string& path, const std::string& message,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

inline constexpr std::uintmax_t kTraceRestartBytes = 65536;

}  // namespace lumeno::update
