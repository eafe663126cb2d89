#pragma once

#include <chrono>
#include <string>

namespace lumeno::update {

// How long the new program waits before it starts: the old one quits 1.2 seconds after the swap
// and must be gone by then.
inline constexpr std::chrono::milliseconds kRelaunchDelay{2000};

// Starts `path` (no arguments) detached from this process after `delay`. Returns an error text,
// empty on success.
std::string relaunchDetached(const std::string& path,
                             std::chrono::milliseconds delay = kRelaunchDelay);

}  // namespace lumeno::update
