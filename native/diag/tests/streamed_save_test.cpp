/*
 * Exercises streamed saves on real temporary folders, judging them by the returned path and size,
 * the rejection texts and what a folder listing still shows. Each test starts a save, feeds base64
 * pieces under the returned id, and ends it by finish, cancel, failure, destruction or discardAll.
 * The later tests add a journal folder, whose records let a new run clean up after a dead one.
 */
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

// Yields the MethodError text, or "accepted" when nothing was thrown, so a missing rejection shows
// up as a text mismatch. Other exceptions pass through and fail the test.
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
  // Occupies the requested name, which forces the save onto "clip (1).mp4"; the "exports/" prefix
  // of the request is dropped.
  testing::writeFile(dir.path() / "clip.mp4", "taken");
  StreamedSaves saves;
  std::string id = saves.start(dir.str(), "exports/clip.mp4");
  saves.append(id, base64Encode("first,"));
  // An empty piece is valid and adds nothing: 6 bytes, 0 and 6 give the size of 12 checked below.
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
  // A repeated cancel meets an id that is already gone and must pass silently.
  saves.cancel(cancelled);
  EXPECT_TRUE(listDir(dir.path()).empty());

  std::string empty = saves.start(dir.str(), "b.bin");
  EXPECT_EQ(rejection([&] { saves.finish(empty); }), "refusing to write an empty file");
  EXPECT_TRUE(listDir(dir.path()).empty());

  std::string broken = saves.start(dir.str(), "c.bin");
  saves.append(broken, base64Encode("data"));
  // rfind with position 0 is a prefix test, so the decoder's further detail may vary.
  EXPECT_EQ(rejection([&] {
              saves.append(broken, "not base64!");
            }).rfind("bad base64 payload: illegal base64 data", 0),
            0u);
  EXPECT_TRUE(listDir(dir.path()).empty());
  // The bad piece ended the whole save, so even its id is unknown now.
  EXPECT_EQ(rejection([&] { saves.finish(broken); }),
            "no save in progress with id \"" + broken + "\"");

  {
    // Never finished or cancelled: leaving the scope makes the destructor drop the save.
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
    // 4096 decoded bytes exceed the 1024 byte limit. The error names the reserved path, not the
    // hidden part file.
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
  // Cancelling freed one of the two slots, and the refused attempt did not use one up.
  EXPECT_NO_THROW(saves.start(dir.str(), "3.bin"));
}

// A save cut short by a crash leaves its reserved empty file and its hidden part file; the next
// start removes them, and only them.
TEST(StreamedSave, LeftoversOfACrashedRunAreRemovedAtTheNextStart) {
  TempDir dir;
  TempDir journal;
  testing::writeFile(dir.path() / "mine.mp4", "");  // an empty file the user made
  testing::writeFile(dir.path() / ".save-abcdef.part", "someone else's");
  const std::vector<std::string> before = listDir(dir.path());

  // The crashed run: two saves started, pieces written, then the process dies.
  int outcome = testing::runWithFileSizeLimit(RLIM_INFINITY, [&] {
    // Deliberately never deleted, since the destructor would remove the very leftovers this test
    // needs.
    auto* saves = new StreamedSaves(8, journal.str());
    saves->append(saves->start(dir.str(), "clip.mp4"), base64Encode("first piece"));
    saves->start(dir.str(), "other.mp4");
    return 0;
  });
  ASSERT_EQ(outcome, 0);
  // The listing includes hidden files: 2 from before plus 4 make 6.
  ASSERT_EQ(listDir(dir.path()).size(), before.size() + 4) << "two reserved, two part files";
  ASSERT_EQ(listDir(journal.path()).size(), 2u);

  // A save of a run still alive (this process) is not touched.
  StreamedSaves running(8, journal.str());
  std::string id = running.start(dir.str(), "running.mp4");

  // Counts saves, not files: the two of the ended process. The record of the running save stays
  // because its process is alive.
  EXPECT_EQ(cleanUnfinishedSaves(journal.str()), 2u);
  std::vector<std::string> expected = before;
  expected.push_back("running.mp4");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> left = listDir(dir.path());
  // The running save's part file has a name the test cannot predict, so hidden part files are left
  // out of both lists; the two checks after the comparison cover them.
  std::erase_if(left, [](const std::string& name) { return name.rfind(".save-", 0) == 0; });
  std::erase_if(expected, [](const std::string& name) { return name.rfind(".save-", 0) == 0; });
  EXPECT_EQ(left, expected);
  EXPECT_EQ(readFile(dir.path() / ".save-abcdef.part"), "someone else's");
  EXPECT_EQ(listDir(dir.path()).size(), before.size() + 2) << "the running save's two files";
  EXPECT_EQ(listDir(journal.path()).size(), 1u);

  // The save must still be usable after the cleaning, not merely still be listed.
  running.append(id, base64Encode("done"));
  EXPECT_EQ(readFile(running.finish(id).path), "done");
  EXPECT_TRUE(listDir(journal.path()).empty()) << "a finished save leaves no record";
  EXPECT_EQ(cleanUnfinishedSaves(journal.str()), 0u);
}

// At an orderly exit the saves still running are dropped with their files and records, even
// when the saves object itself is never destroyed.
TEST(StreamedSave, DiscardAllLeavesNothingBehind) {
  TempDir dir;
  TempDir journal;
  StreamedSaves saves(8, journal.str());
  saves.append(saves.start(dir.str(), "a.mp4"), base64Encode("x"));
  std::string second = saves.start(dir.str(), "b.mp4");
  // Called while the object is still in scope, so the empty folders below cannot be the
  // destructor's work.
  saves.discardAll();
  EXPECT_TRUE(listDir(dir.path()).empty());
  EXPECT_TRUE(listDir(journal.path()).empty());
  EXPECT_EQ(rejection([&] { saves.finish(second); }),
            "no save in progress with id \"" + second + "\"");
}

}  // namespace
}  // namespace lumeno
