/*
 * Pins what a GPU flag turns into, engine switches in one case and environment pairs in the other,
 * and, separately, which directory contents count as a GPU.
 */
#include "shell/engine_switches.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lumeno {
namespace {

TEST(EngineSwitches, OnlyAMachineWithoutAGpuLosesTheGpuProcess) {
  // Vector equality compares order too, so swapping the two switches fails this.
  EXPECT_EQ(engineSwitches(false), (std::vector<std::string>{"--disable-gpu", "--in-process-gpu"}));
  EXPECT_TRUE(engineSwitches(true).empty());
}

TEST(EngineSwitches, OnlyAMachineWithoutAGpuDrawsTheWindowWithoutOpenGl) {
  using Env = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(windowRenderingEnv(false),
            (Env{{"QT_QUICK_BACKEND", "software"}, {"QT_XCB_GL_INTEGRATION", "none"}}));
  EXPECT_TRUE(windowRenderingEnv(true).empty());
}

TEST(EngineSwitches, OnlyARenderNodeCountsAsAGpu) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("lumeno-dri-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  EXPECT_FALSE(hasGpuRenderNode(dir / "missing"));
  EXPECT_FALSE(hasGpuRenderNode(dir));
  // The temporary stream closes at the end of the statement, so the file exists before the next
  // check.
  std::ofstream(dir / "card0").put('x');
  EXPECT_FALSE(hasGpuRenderNode(dir));
  // card0 is still there, so only the added renderD128 can turn the answer to true.
  std::ofstream(dir / "renderD128").put('x');
  EXPECT_TRUE(hasGpuRenderNode(dir));
  // Reached even after a failed check, since EXPECT macros don't return from the test.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lumeno
