/*
 * Finds the executable that an update would replace and refuses development builds. The form
 * without arguments feeds the process's own path and the two build macros into the form with
 * parameters, which resolves links, compares the result with the build tree and either returns it
 * or throws.
 */
#include "update/install_target.h"

#include <filesystem>

#include "common/method_table.h"

#ifndef LUMENO_UPDATE_DEV_BUILD
#define LUMENO_UPDATE_DEV_BUILD 0
#endif
#ifndef LUMENO_UPDATE_BUILD_TREE
#define LUMENO_UPDATE_BUILD_TREE ""
#endif

namespace lumeno::update {

namespace fs = std::filesystem;

namespace {

std::string resolved(const std::string& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  // A path that cannot be resolved is used as it stands.
  return ec ? path : canonical.string();
}

}  // namespace

std::string runningExecutablePath() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // currentInstallTarget turns an empty result into an error.
  return ec ? std::string() : self.string();
}

std::string currentInstallTarget(const std::string& executablePath, bool developmentBuild,
                                 const std::string& buildTree) {
  if (executablePath.empty()) throw MethodError("could not locate the running executable");
  std::string target = resolved(executablePath);
  bool insideBuildTree = false;
  // An empty tree would make the prefix below "/", which matches any absolute path.
  if (!buildTree.empty()) {
    std::string tree = resolved(buildTree);
    // The added slash keeps a tree /src/out from matching /src/out2/app.
    insideBuildTree = target.rfind(tree + "/", 0) == 0;
  }
  if (developmentBuild || insideBuildTree)
    throw MethodError("running a development build \u2014 self-update unavailable");
  return target;
}

std::string currentInstallTarget() {
  return currentInstallTarget(runningExecutablePath(), LUMENO_UPDATE_DEV_BUILD != 0,
                              LUMENO_UPDATE_BUILD_TREE);
}

}  // namespace lumeno::update
