/*
 * Checks the path from a requested name to a file on disk: the name is reduced to one plain
 * element, shortened if needed, numbered if taken, and then written. Failures come out as
 * MethodError and must leave no file behind, so many tests end by listing the folder. Concurrent
 * saves and folders that other users can write to get their own tests, since there a name can be
 * taken by somebody else at any moment.
 */
#include "diag/file_saver.h"

#include <gtest/gtest.h>

#include <barrier>
#include <regex>
#include <set>

#include "common/base64.h"
#include "common/method_table.h"
#include "diag/tests/test_support.h"

namespace lumeno {
namespace {

using testing::listDir;
using testing::readFile;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(SafeSaveName, KeepsOnlyTheLastPathElement) {
  struct Case {
    std::string requested;
    std::string expected;
  };
  // Slashes and backslashes both separate, even mixed in one name. When the last element is empty,
  // "." or "..", the default name is used, so "folder/" gives download.bin and not folder.
  const Case cases[] = {
      {"clip.mp4", "clip.mp4"},
      {"  clip.mp4\t\n", "clip.mp4"},
      {"exports/2025/clip.mp4", "clip.mp4"},
      {"C:\\Users\\me\\clip.mp4", "clip.mp4"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\mixed/sep\\x.bin", "x.bin"},
      {"   ", "download.bin"},
      {"", "download.bin"},
      {"folder/", "download.bin"},
      {".", "download.bin"},
      {"..", "download.bin"},
      {"a/..", "download.bin"},
      {"/", "download.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeSaveName(c.requested), c.expected) << c.requested;
}

TEST(WriteUniqueFile, NumbersNamesThatAreTaken) {
  struct Case {
    std::string name;
    std::vector<std::string> expected;  // the names of successive saves
  };
  // The number goes before the last dot, so archive.tar.gz becomes archive.tar (1).gz. In .bashrc
  // the only dot is the first character, which leaves an empty stem and gives " (1).bashrc".
  const Case cases[] = {
      {"clip.mp4", {"clip.mp4", "clip (1).mp4", "clip (2).mp4"}},
      {"report", {"report", "report (1)"}},
      {".bashrc", {".bashrc", " (1).bashrc"}},
      {"archive.tar.gz", {"archive.tar.gz", "archive.tar (1).gz"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      std::string content = "content " + std::to_string(i);
      std::string path = writeUniqueFile(dir.str(), c.name, content);
      EXPECT_EQ(path, (dir.path() / c.expected[i]).string());
      EXPECT_EQ(readFile(path), content);
    }
    // The count also shows that no temporary or half-made files stay in the folder.
    EXPECT_EQ(listDir(dir.path()).size(), c.expected.size());
  }
}

TEST(WriteUniqueFile, AfterNineHundredNinetyNineTheClockNumbersTheName) {
  TempDir dir;
  testing::writeFile(dir.path() / "clip.mp4", "x");
  // With clip.mp4 these take the plain name and the numbers 1 to 999.
  for (int i = 1; i <= 999; ++i)
    testing::writeFile(dir.path() / ("clip (" + std::to_string(i) + ").mp4"), "x");
  std::string path = writeUniqueFile(dir.str(), "clip.mp4", "new");
  // At least 18 digits are required: a count of nanoseconds since 1970 has 19, while one of
  // microseconds has 16 and would not match.
  EXPECT_TRUE(
      std::regex_match(fs::path(path).filename().string(), std::regex(R"(clip \(\d{18,}\)\.mp4)")))
      << path;
  EXPECT_EQ(readFile(path), "new");
}

TEST(WriteUniqueFile, UnwritableFolderIsReported) {
  TempDir dir;
  fs::path missing = dir.path() / "missing";
  try {
    writeUniqueFile(missing.string(), "a.bin", "x");
    ADD_FAILURE() << "expected a rejection";
  } catch (const MethodError& e) {
    // A missing folder is not mistaken for a taken name: the message carries the first, unnumbered
    // path.
    EXPECT_EQ(std::string(e.what()),
              "could not write " + (missing / "a.bin").string() + ": No such file or directory");
  }
}

TEST(WriteUniqueFile, PartlyWrittenFileIsRemoved) {
  TempDir dir;
  std::string content(std::size_t{64} * 1024, 'z');
  // The content is 65536 bytes against a limit of 1024, so the write fails after the file has been
  // created. The outcome is 0 for the expected message, 1 when nothing was thrown and 2 for a
  // different message.
  int outcome = testing::runWithFileSizeLimit(1024, [&] {
    try {
      writeUniqueFile(dir.str(), "big.bin", content);
      return 1;
    } catch (const MethodError& e) {
      std::string expected =
          "could not write " + (dir.path() / "big.bin").string() + ": File too large";
      return std::string(e.what()) == expected ? 0 : 2;
    }
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_TRUE(listDir(dir.path()).empty());
}

TEST(WriteUniqueFile, ConcurrentSavesOfOneNameNeverShareAFile) {
  TempDir dir;
  constexpr int kSavers = 8;
  // Holds the threads until all eight have arrived, so that they compete for the same name.
  std::barrier start(kSavers);
  // Sized in advance so that each thread writes its own element; no lock is needed, and the
  // results are read after the joins.
  std::vector<std::string> paths(kSavers);
  std::vector<std::thread> savers;
  savers.reserve(kSavers);
  for (int i = 0; i < kSavers; ++i) {
    savers.emplace_back([&, i] {
      start.arrive_and_wait();
      paths[i] = writeUniqueFile(dir.str(), "same.bin", "saver " + std::to_string(i));
    });
  }
  for (auto& saver : savers) saver.join();
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), std::size_t{kSavers});
  for (int i = 0; i < kSavers; ++i) EXPECT_EQ(readFile(paths[i]), "saver " + std::to_string(i));
}

TEST(WriteUniqueFile, LongNamesAreShortenedToTheFileSystemLimit) {
  const std::string accented = "\xc3\xa9";  // two bytes each
  struct Case {
    std::string name;
    std::string ext;  // the extension the shortened names keep
  };
  // The second case puts a two-byte character near the cut. With a limit of 255 bytes, ".mp4"
  // leaves 251 for the stem: 250 letters and half of the accented one, which has to go entirely,
  // giving 254. The fourth case has an extension too long to keep, so the name is cut as if it had
  // none.
  const Case cases[] = {
      {std::string(300, 'a') + ".mp4", ".mp4"},
      {std::string(250, 'a') + accented + std::string(50, 'b') + ".mp4", ".mp4"},
      {std::string(300, 'r'), ""},
      {"clip." + std::string(300, 'x'), ""},
      {[&] {
         std::string name;
         while (name.size() < 300) name += accented;
         return name + ".webm";
       }(),
       ".webm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    TempDir dir;
    // The second save finds the shortened name taken, so " (1)" has to fit within the limit too,
    // at the cost of more of the stem.
    for (int save = 0; save < 2; ++save) {
      std::string path = writeUniqueFile(dir.str(), c.name, "content");
      std::string written = fs::path(path).filename().string();
      EXPECT_LE(written.size(), kMaxNameBytes);
      EXPECT_GE(written.size(), kMaxNameBytes - 1) << written;  // a cut UTF-8 pair may cost one
      std::string end = (save == 1 ? " (1)" : "") + c.ext;
      EXPECT_EQ(written.substr(written.size() - end.size()), end) << written;
      // Valid UTF-8 through and through: every lead byte has its continuation bytes.
      for (std::size_t i = 0; i < written.size();) {
        auto lead = static_cast<unsigned char>(written[i]);
        // The lead byte tells the length: 0xC3, which starts the accented letter, gives 2. The
        // cases hold no four-byte characters.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
        // Stops the test before the inner loop could read past the end of the name.
        ASSERT_LE(i + length, written.size()) << "a cut character at the end";
        for (std::size_t k = 1; k < length; ++k)
          ASSERT_EQ(static_cast<unsigned char>(written[i + k]) & 0xC0, 0x80) << written;
        i += length;
      }
      EXPECT_EQ(readFile(path), "content");
    }
  }
}

TEST(SaveBase64File, NamesWithNulAreRefusedAndNothingIsWritten) {
  TempDir dir;
  // The lengths are passed explicitly, because a string built from a bare literal would end at the
  // first NUL. A C file call would stop there too and take the last name for clip.mp4.
  for (const std::string& name :
       {std::string("a\0b.txt", 7), std::string("\0", 1), std::string("clip.mp4\0.exe", 13)}) {
    try {
      saveBase64File(dir.str(), name, base64Encode("hello"));
      ADD_FAILURE() << "a name with a NUL was accepted";
    } catch (const MethodError& e) {
      EXPECT_STREQ(e.what(), "refusing a file name that contains a NUL character");
    }
  }
  EXPECT_TRUE(listDir(dir.path()).empty());
}

// /tmp is where saves land without a downloads folder: other users can write there, so a file
// is only ours to read, and a name planted in advance (a link to one of our files, or a file
// someone else can read) is never written through.
TEST(WriteUniqueFile, InASharedFolderFilesArePrivateAndPlantedNamesAreSkipped) {
  TempDir shared;
  // Same mode as /tmp: everyone may create files, and the sticky bit restricts who may delete
  // them.
  fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
  TempDir own;
  EXPECT_TRUE(isSharedFolder(shared.str()));
  EXPECT_FALSE(isSharedFolder(own.str()));
  testing::writeFile(own.path() / "victim", "keep me");
  fs::create_symlink(own.path() / "victim", shared.path() / "clip.mp4");
  // This link points at nothing, so a check that follows links would call the name free, and
  // opening it for writing could create the target.
  fs::create_symlink(own.path() / "nowhere", shared.path() / "clip (1).mp4");

  std::string path = writeUniqueFile(shared.str(), "clip.mp4", "new");
  // Both links count as taken names, which makes 2 the first free number.
  EXPECT_EQ(path, (shared.path() / "clip (2).mp4").string());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readFile(own.path() / "victim"), "keep me");
  EXPECT_FALSE(fs::exists(own.path() / "nowhere"));

  std::string ownPath = writeUniqueFile(own.str(), "clip.mp4", "new");
  EXPECT_EQ(fs::status(ownPath).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST(SaveBase64File, DecodesAndRefusesBadOrEmptyContent) {
  TempDir dir;
  SavedFile saved = saveBase64File(dir.str(), " ../x/clip.mp4 ", base64Encode("hello"));
  EXPECT_EQ(saved.path, (dir.path() / "clip.mp4").string());
  // The size counts decoded bytes: 5 here, not the 8 characters of base64.
  EXPECT_EQ(saved.size, 5u);
  EXPECT_EQ(readFile(saved.path), "hello");

  TempDir empty;
  try {
    saveBase64File(empty.str(), "a.bin", "");
    ADD_FAILURE() << "empty content accepted";
  } catch (const MethodError& e) {
    EXPECT_STREQ(e.what(), "refusing to write an empty file");
  }
  try {
    // The star is outside the base64 alphabet.
    saveBase64File(empty.str(), "a.bin", "aGVsbG8*");
    ADD_FAILURE() << "bad base64 accepted";
  } catch (const MethodError& e) {
    // Searching backwards from position 0 can match only at the start, so this compares the prefix
    // and leaves the detail after it open.
    EXPECT_EQ(std::string(e.what()).rfind("bad base64 payload: illegal base64 data", 0), 0u)
        << e.what();
  }
  EXPECT_TRUE(listDir(empty.path()).empty());
}

}  // namespace
}  // namespace lumeno
