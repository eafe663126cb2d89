#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumeno {

// The engine's command-line switches for this client; the engine reads the user's own
// (QTWEBENGINE_CHROMIUM_FLAGS) after them, so those still win. Without a GPU the engine's GPU
// process does nothing but software compositing: it runs as a thread of the browser process
// instead, which saves a whole process at the sign-in screen (bench/startup.sh: PSS).
std::vector<std::string> engineSwitches(bool hasGpu);

// Whether the machine offers a GPU render node (/dev/dri/renderD*). A virtual display or a
// machine without a graphics driver has none.
bool hasGpuRenderNode(const std::filesystem::path& driDir = "/dev/dri");

}  // namespace lumeno
