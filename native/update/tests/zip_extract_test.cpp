/*
 * Exercises extractZip against archives built by makeZip and written into a scratch folder, with a
 * staging subfolder as the extraction target. The cases pin down what lands on disk, which modes
 * survive, which entry names and links are refused with which message, and that a broken archive
 * throws and leaves the staging folder empty.
 */
#include "update/zip_extract.h"

#include <gtest/gtest.h>

#include "update/tests/update_test_support.h"

namespace lumeno::update {
namespace {

using lumeno::testing::listDir;
using lumeno::testing::makeZip;
using lumeno::testing::readFile;
using lumeno::testing::TempDir;
using lumeno::testing::ZipItem;
namespace fs = std::filesystem;

class ZipExtract : public ::testing::Test {
 protected:
  std::string zipOf(const std::vector<ZipItem>& items) {
    fs::path zip = scratch.path() / "package.zip";
    lumeno::testing::writeFile(zip, makeZip(items));
    return zip.string();
  }
  // Turns the outcome into a string so a table of cases can compare it directly: the exception's
  // message when extraction throws a runtime_error, or "extracted" when it goes through, which
  // matches no expected message.
  std::string refusal(const std::vector<ZipItem>& items) {
    try {
      extractZip(zipOf(items), staging.string());
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "extracted";
  }

  TempDir scratch;
  // Initialised from scratch, so it must stay declared after it.
  fs::path staging = scratch.path() / "stage";
  void SetUp() override { fs::create_directory(staging); }
};

TEST_F(ZipExtract, UnpacksFilesFoldersAndModes) {
  // The last entry has a parent step that stays within the folder, so a/../b.txt is accepted and
  // lands as b.txt; lib/deep has no folder entry of its own and is expected to be created on the
  // way.
  extractZip(zipOf({{"app", "#!/bin/sh\n", 0755},
                    {"docs/", "", 0, ZipItem::kFolder},
                    {"docs/readme.txt", "hello", 0600},
                    {"lib/deep/x.so", "so"},
                    {"a/../b.txt", "inside"}}),
             staging.string());
  EXPECT_EQ(readFile(staging / "app"), "#!/bin/sh\n");
  EXPECT_EQ(fs::status(staging / "app").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(fs::status(staging / "docs" / "readme.txt").permissions() & fs::perms::all,
            fs::perms(0600));
  EXPECT_EQ(readFile(staging / "lib" / "deep" / "x.so"), "so");
  EXPECT_EQ(readFile(staging / "b.txt"), "inside");
}

TEST_F(ZipExtract, EntriesThatCouldReachOutsideAreRefused) {
  struct Case {
    std::vector<ZipItem> items;
    std::string expected;
  };
  const Case cases[] = {
      {{{"ok.txt", "x"}, {"../evil.sh", "boom", 0755}},
       "archive entry escapes the extraction dir: ../evil.sh"},
      {{{"sub/../../evil.sh", "boom"}},
       "archive entry escapes the extraction dir: sub/../../evil.sh"},
      {{{"link", "", 0, ZipItem::kSymlink, "/etc"}},
       "archive entry escapes the extraction dir: link"},
      {{{"inner", "", 0, ZipItem::kSymlink, "../../outside"}, {"inner/x", "boom"}},
       "archive entry escapes the extraction dir: inner"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.items), c.expected);
    // The staging folder sits directly in the scratch folder, so one step up from it is where
    // evil.sh would appear.
    EXPECT_FALSE(fs::exists(scratch.path() / "evil.sh"));
    EXPECT_FALSE(fs::exists(scratch.path() / "outside"));
  }
}

TEST_F(ZipExtract, AbsoluteNamesLandInsideTheFolder) {
  extractZip(zipOf({{"/etc/lumeno-test-file", "x"}}), staging.string());
  EXPECT_EQ(readFile(staging / "etc" / "lumeno-test-file"), "x");
}

TEST_F(ZipExtract, CorruptArchiveIsAnError) {
  fs::path zip = scratch.path() / "broken.zip";
  lumeno::testing::writeFile(zip, "PK\x03\x04 this is not really a zip file");
  EXPECT_THROW(extractZip(zip.string(), staging.string()), std::runtime_error);
  EXPECT_TRUE(listDir(staging).empty());
}

}  // namespace
}  // namespace lumeno::update
