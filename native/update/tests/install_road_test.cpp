#include "update/install_road.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "diag/tests/test_support.h"

namespace lumeno::update {
namespace {

namespace fs = std::filesystem;

TEST(InstallRoad, PackageManagedOrUnwritableInstallationsAreUpdatedByHand) {
  lumeno::testing::TempDir dir;
  fs::path portable = dir.path() / "sentrova-desktop";
  lumeno::testing::writeFile(portable, "program");
  EXPECT_FALSE(needsManualInstall(portable.string()));

  // Under /usr whether or not dpkg knows the file; elsewhere as dpkg lists it.
  EXPECT_TRUE(needsManualInstall("/usr/bin/sentrova-desktop"));
  EXPECT_TRUE(ownedByPackageManager("/usr/local/bin/not-a-file"));
  EXPECT_TRUE(ownedByPackageManager("/bin/sh"));
  EXPECT_FALSE(ownedByPackageManager(portable.string()));

  // The permission test only bites for an ordinary user; the end-to-end test covers root with
  // a read-only mount.
  if (::geteuid() != 0) {
    fs::permissions(dir.path(), fs::perms(0555));
    EXPECT_TRUE(needsManualInstall(portable.string()));
    fs::permissions(dir.path(), fs::perms(0755));
  }
}

}  // namespace
}  // namespace lumeno::update
