#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace lumeno {

// The engine's command-line switches for this client; the engine reads the user's own
// (QTWEBENGINE_CHROMIUM_FLAGS) after them, so those still win. Without a GPU the engine's GPU
// process does nothing but software compositing: it runs as a thread of the browser process
// instead, which saves a whole process at the sign-in screen (bench/startup.sh: PSS).
std::vector<std::string> engineSwitches(bool hasGpu);

// The window's own drawing settings for this client, set in the environment unless the user
// set them: without a GPU, OpenGL is Mesa's software rasteriser, which loads LLVM and keeps
// its buffers in the app (about 80 MiB of the app's 140 MiB at the sign-in screen, measured
// under Xvfb). The engine composites in software there anyway, so the window draws its
// frames in software too and OpenGL is not loaded at all.
std::vector<std::pair<std::string, std::string>> windowRenderingEnv(bool hasGpu);

// Whether the machine offers a GPU render node (/dev/dri/renderD*). A virtual display or a
// machine without a graphics driver has none.
bool hasGpuRenderNode(const std::filesystem::path& driDir = "/dev/dri");

}  // namespace lumeno
