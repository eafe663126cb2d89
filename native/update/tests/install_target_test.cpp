/*
 * Checks when currentInstallTarget returns the program's path and when it refuses with a
 * MethodError. The explicit form takes the program, a development flag and the build tree, which
 * lets a temporary folder play the tree. The form without arguments judges the running test
 * program itself.
 */
#include "update/install_target.h"

#include <gtest/gtest.h>

#include "common/method_table.h"
#include "diag/tests/test_support.h"

namespace lumeno::update {
namespace {

using lumeno::testing::TempDir;
namespace fs = std::filesystem;

const char* kRefusal = "running a development build \u2014 self-update unavailable";

TEST(InstallTarget, DevelopmentBuildsAreRefused) {
  TempDir dir;
  fs::create_directories(dir.path() / "build" / "bin");
  // Shares its first letters with the tree "build" but lies beside it, so comparing paths as plain
  // text prefixes would wrongly refuse it.
  fs::create_directories(dir.path() / "build-other");
  fs::create_directories(dir.path() / "opt");
  for (const char* file : {"build/bin/app", "build-other/app", "opt/app"})
    lumeno::testing::writeFile(dir.path() / file, "x");
  fs::create_symlink(dir.path() / "build" / "bin" / "app", dir.path() / "opt" / "link");
  std::string tree = (dir.path() / "build").string();

  struct Case {
    std::string exe;
    bool dev;
    std::string expected;  // empty: refused
  };
  // opt/app appears with the flag off and on, which shows that the flag alone is enough for a
  // refusal.
  const Case cases[] = {
      {(dir.path() / "opt/app").string(), false, (dir.path() / "opt/app").string()},
      {(dir.path() / "build-other/app").string(), false, (dir.path() / "build-other/app").string()},
      {(dir.path() / "opt/app").string(), true, ""},
      {(dir.path() / "build/bin/app").string(), false, ""},
      {(dir.path() / "opt/link").string(), false, ""},  // a link into the build tree
  };
  for (const auto& c : cases) {
    if (c.expected.empty()) {
      try {
        currentInstallTarget(c.exe, c.dev, tree);
        ADD_FAILURE() << c.exe;
      } catch (const MethodError& e) {
        EXPECT_STREQ(e.what(), kRefusal) << c.exe;
      }
    } else {
      EXPECT_EQ(currentInstallTarget(c.exe, c.dev, tree), c.expected);
    }
  }
}

// Holds only while the test program is started from the build tree, since the defaults describe
// the running process.
TEST(InstallTarget, ThisTestProgramRunsFromTheBuildTree) {
  try {
    currentInstallTarget();
    ADD_FAILURE() << "a program in the build tree was accepted";
  } catch (const MethodError& e) {
    EXPECT_STREQ(e.what(), kRefusal);
  }
}

}  // namespace
}  // namespace lumeno::update
