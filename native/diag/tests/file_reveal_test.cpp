/*
 * Checks how a saved file is shown to the user: the file manager is asked over D-Bus to select it,
 * and if that fails its folder is opened with xdg-open. Fake tools record their arguments, one per
 * line, so the tests can compare the exact command. A failure to launch the tool at all is
 * reported to the shell log instead.
 */
#include "diag/file_reveal.h"

#include <gtest/gtest.h>

#include "diag/tests/test_support.h"

namespace lumeno {
namespace {

using testing::FakeDesktopTools;
using testing::FakeShell;
using testing::TempDir;

// Escapes are made per byte of the UTF-8 path, so one Cyrillic letter becomes two of them, and
// slashes stay as they are. The comma matters most: dbus-send splits array values at commas, so a
// raw one would break a path into two items.
TEST(FileUri, EncodesEverythingOutsideTheSafeSet) {
  EXPECT_EQ(fileUri("/home/me/Downloads/clip (1).mp4"),
            "file:///home/me/Downloads/clip%20%281%29.mp4");
  EXPECT_EQ(fileUri("/tmp/it's,a\"test\\x"), "file:///tmp/it%27s%2Ca%22test%5Cx");
  EXPECT_EQ(fileUri("/tmp/Загрузки"),
            "file:///tmp/%D0%97%D0%B0%D0%B3%D1%80%D1%83%D0%B7%D0%BA%D0%B8");
}

TEST(RevealInFileManager, FallsBackToOpeningTheFolder) {
  FakeDesktopTools tools;
  FakeShell shell;
  TempDir dir;
  std::string file = (dir.path() / "a dir, with 'quotes'" / "clip (1).mp4").string();
  revealInFileManager(file, shell);

  // The fallback starts after the D-Bus call has returned, so once this record exists the
  // dbus-send record can be read without waiting.
  ASSERT_TRUE(testing::waitForFile(tools.record("xdg-open")));
  EXPECT_EQ(
      testing::lines(testing::readFile(tools.record("dbus-send"))),
      (std::vector<std::string>{"--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                                "--type=method_call", "/org/freedesktop/FileManager1",
                                "org.freedesktop.FileManager1.ShowItems",
                                "array:string:" + fileUri(file), "string:"}));
  // The quotes and the comma arrive unchanged, as one argument. The folder was never created, so
  // revealing does not depend on the path existing.
  EXPECT_EQ(testing::readFile(tools.record("xdg-open")),
            (dir.path() / "a dir, with 'quotes'").string() + "\n");
  EXPECT_TRUE(shell.lines().empty());
}

TEST(RevealInFileManager, NoFallbackWhenTheFileManagerAnswers) {
  FakeDesktopTools tools(/*showItemsSucceeds=*/true);
  FakeShell shell;
  revealInFileManager("/tmp/x.bin", shell);
  ASSERT_TRUE(testing::waitForFile(tools.record("dbus-send")));
  // The fallback would start right after the D-Bus call returns; give it time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(tools.record("xdg-open")));
}

TEST(RevealInFileManager, MissingToolsGoToTheShellLog) {
  TempDir emptyBin;
  // Copied into a string at once, because the pointer from getenv may stop being valid when setenv
  // changes the variable.
  std::string oldPath = std::getenv("PATH");
  ::setenv("PATH", emptyBin.str().c_str(), 1);
  FakeShell shell;
  revealInFileManager("/tmp/x.bin", shell);
  ::setenv("PATH", oldPath.c_str(), 1);
  // Read without waiting: a tool that cannot be found is reported before revealInFileManager
  // returns.
  EXPECT_EQ(shell.lines(),
            std::vector<std::string>{"revealInFileManager failed: exec: \"dbus-send\": "
                                     "executable file not found in $PATH"});
}

}  // namespace
}  // namespace lumeno
