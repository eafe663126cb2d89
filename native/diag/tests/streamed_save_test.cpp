#include "diag/streamed_save.h"

#include <gtest/gtest.h>

#include "common/base64.h"
#include "common/method_table.h"
#include "diag/tests/test_support.h"

namespace lumeno {
namespace {

using testing::listDir;
using testing::readFile;
using testing::TempDir;
namespace fs = std::filesystem;

std::string rejection(const std::function<void()>& call) {
  try {
    call();
  } catch (const MethodError& e) {
    return e.what();
  }
  return "accepted";
}

TEST(StreamedSave, PiecesBecomeOneFileOnlyWhenFinished) {
  TempDir dir;
  testing::writeFile(dir.path() / "clip.mp4", "taken");
  StreamedSaves saves;
  std::string id = saves.start(dir.str(), "exports/clip.mp4");
  saves.append(id, base64Encode("first,"));
  saves.append(id, "");
  saves.append(id, base64Encode("second"));
  // While the save runs, its name is held but holds nothing.
  EXPECT_EQ(readFile(dir.path() / "clip (1).mp4"), "");
  SavedFile saved = saves.finish(id);
  EXPECT_EQ(saved.path, (dir.path() / "clip (1).mp4").string());
  EXPECT_EQ(saved.size, 12u);
  EXPECT_EQ(readFile(saved.path), "first,second");
  EXPECT_EQ(fs::status(saved.path).permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"clip (1).mp4", "clip.mp4"}));
  EXPECT_EQ(rejection([&] { saves.append(id, base64Encode("late")); }),
            "no save in progress with id \"" + id + "\"");
}

TEST(StreamedSave, FailedOrAbandonedSavesLeaveNothing) {
  TempDir dir;
  StreamedSaves saves;

  std::string cancelled = saves.start(dir.str(), "a.bin");
  saves.append(cancelled, base64Encode("data"));
  saves.cancel(cancelled);
  saves.cancel(cancelled);
  EXPECT_TRUE(listDir(dir.path()).empty());

  std::string empty = saves.start(dir.str(), "b.bin");
  EXPECT_EQ(rejection([&] { saves.finish(empty); }), "refusing to write an empty file");
  EXPECT_TRUE(listDir(dir.path()).empty());

  std::string broken = saves.start(dir.str(), "c.bin");
  saves.append(broken, base64Encode("data"));
  EXPECT_EQ(rejection([&] {
              saves.append(broken, "not base64!");
            }).rfind("bad base64 payload: illegal base64 data", 0),
            0u);
  EXPECT_TRUE(listDir(dir.path()).empty());
  EXPECT_EQ(rejection([&] { saves.finish(broken); }),
            "no save in progress with id \"" + broken + "\"");

  {
    StreamedSaves shortLived;
    shortLived.append(shortLived.start(dir.str(), "d.bin"), base64Encode("x"));
  }
  EXPECT_TRUE(listDir(dir.path()).empty());
}

TEST(StreamedSave, WriteFailureRemovesBothFiles) {
  TempDir dir;
  int outcome = testing::runWithFileSizeLimit(1024, [&] {
    StreamedSaves saves;
    std::string id = saves.start(dir.str(), "big.bin");
    std::string error = rejection([&] { saves.append(id, base64Encode(std::string(4096, 'z'))); });
    return error == "could not write " + (dir.path() / "big.bin").string() + ": File too large" ? 0
                                                                                                : 1;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_TRUE(listDir(dir.path()).empty());
}

TEST(StreamedSave, OpenSavesAreBounded) {
  TempDir dir;
  StreamedSaves saves(2);
  std::string first = saves.start(dir.str(), "1.bin");
  saves.start(dir.str(), "2.bin");
  EXPECT_EQ(rejection([&] { saves.start(dir.str(), "3.bin"); }), "too many saves in progress");
  saves.cancel(first);
  EXPECT_NO_THROW(saves.start(dir.str(), "3.bin"));
}

}  // namespace
}  // namespace lumeno
