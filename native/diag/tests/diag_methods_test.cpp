/*
 * Calls the diagnostic methods by name through a method table, as their callers do, and checks the
 * returned JSON, the files on disk and the lines sent to the shell. Each test gets fresh temporary
 * folders and fakes from the fixture, which points XDG_DOWNLOAD_DIR at its own folder so saves
 * land there. A piecewise save runs start, append and finish in that order, carrying the id that
 * start returned. Desktop tools are replaced by fakes that leave records, which the tests wait for
 * before reading.
 */
#include "diag/diag_methods.h"

#include <gtest/gtest.h>

#include "common/base64.h"
#include "diag/log_ring.h"
#include "diag/tests/test_support.h"

namespace lumeno {
namespace {

using testing::TempDir;

class DiagMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DOWNLOAD_DIR", downloads.str().c_str(), 1);
    bindDiagMethods(table, context);
  }
  void TearDown() override { ::unsetenv("XDG_DOWNLOAD_DIR"); }

  Json call(const std::string& name, const Json& args) {
    const Method* method = table.find(name);
    if (!method) throw std::runtime_error("not bound: " + name);
    return (*method)(args);
  }

  testing::FakeDesktopTools tools;
  TempDir downloads;
  testing::FakeShell shell;
  Brand brand;
  // The context is built from brand and shell, and members are initialised in declaration order,
  // so both must stay above it.
  ServiceContext context{brand, shell, [] { return BrowserBrand{}; }};
  MethodTable table;
};

TEST_F(DiagMethods, SaveFileWritesRevealsAndLogs) {
  Json path = call("SaveFile", Json::array({"clip.mp4", base64Encode("12345")}));
  std::string expected = (downloads.path() / "clip.mp4").string();
  EXPECT_EQ(path, expected);
  EXPECT_EQ(testing::readFile(expected), "12345");
  std::string line = "SaveFile: wrote 5 bytes to " + expected;
  // Only part of the log text is compared, because what stands before the closing bracket differs
  // from run to run.
  EXPECT_NE(call("GetGoLogs", Json::array()).get<std::string>().find("] INFO | " + line + "\n"),
            std::string::npos);
  EXPECT_EQ(shell.lines(), std::vector<std::string>{line});
  ASSERT_TRUE(testing::waitForFile(tools.record("xdg-open")));
}

TEST_F(DiagMethods, PiecewiseSaveAnnouncesLikeSaveFile) {
  std::string id = call("SaveFileStart", Json::array({"export.webm"})).get<std::string>();
  call("SaveFileAppend", Json::array({id, base64Encode("abc")}));
  call("SaveFileAppend", Json::array({id, base64Encode("defg")}));
  Json path = call("SaveFileFinish", Json::array({id}));
  std::string expected = (downloads.path() / "export.webm").string();
  EXPECT_EQ(path, expected);
  EXPECT_EQ(testing::readFile(expected), "abcdefg");
  EXPECT_EQ(shell.lines(), std::vector<std::string>{"SaveFile: wrote 7 bytes to " + expected});
  // Finishing used up the id, so this cancel meets an unknown one: it returns null and must leave
  // the finished file alone.
  EXPECT_EQ(call("SaveFileCancel", Json::array({id})), Json());
  EXPECT_TRUE(std::filesystem::exists(expected));
}

TEST_F(DiagMethods, SaveLogsLandsInTheDownloadsFolder) {
  Json path = call("SaveLogs", Json::array({"text", nullptr}));
  EXPECT_EQ(std::filesystem::path(path.get<std::string>()).parent_path(), downloads.path());
  EXPECT_TRUE(std::filesystem::is_regular_file(path.get<std::string>()));
  // "text" gives the 4 bytes, and null metadata counts as 0 keys instead of being refused.
  EXPECT_EQ(shell.lines().front(), "==== SaveLogs invoked (4 bytes, 0 meta keys) ====");
}

TEST_F(DiagMethods, RevealPathIgnoresAnEmptyPath) {
  call("RevealPath", Json::array({""}));
  call("RevealPath", Json::array({"/tmp/shown.bin"}));
  ASSERT_TRUE(testing::waitForFile(tools.record("xdg-open")));
  // The folder is opened, not the file, so /tmp/shown.bin is recorded as /tmp.
  EXPECT_EQ(testing::readFile(tools.record("xdg-open")), "/tmp\n");
}

}  // namespace
}  // namespace lumeno
