#pragma once

#include <functional>

namespace lumeno {

// Work that must happen when the application ends in order (window closed, SIGTERM, quit from
// the page), even when bound calls are still running and destructors will not run.
void atOrderlyExit(std::function<void()> hook);

// Runs the hooks once, in the order they were added. Called by the entry after the shell ends.
void runOrderlyExitHooks();

}  // namespace lumeno
