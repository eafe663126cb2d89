/*
 * Checks the log export by writing real archives and reading them back with libarchive, so names,
 * order, modes and contents are judged as an unpacking tool would see them. The lower tests give
 * writeLogArchive a fixed time and a chosen path; the upper ones run saveLogs, which names the
 * file from the clock, gathers the logs and reports to the shell. Failed exports must leave
 * nothing behind, and in a shared folder names planted earlier must stay untouched.
 */
#include "diag/log_export.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <regex>

#include "common/method_table.h"
#include "diag/log_ring.h"
#include "diag/tests/test_support.h"

namespace lumeno {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

struct ReadEntry {
  std::string name;
  unsigned mode = 0;
  bool regular = false;
  std::time_t mtime = 0;
  std::string data;
};

// The container format and the compression filters are kept beside the entries, so a test can tell
// a gzipped ustar file from another archive with equal contents.
struct ReadArchive {
  int format = 0;
  std::vector<std::string> filters;
  std::vector<ReadEntry> entries;
};

// Reads the whole archive into memory. The loop ends at the end of the archive and also at a
// header that cannot be read, so callers check the number of entries.
ReadArchive readArchive(const std::string& path) {
  ReadArchive out;
  archive* reader = archive_read_new();
  archive_read_support_filter_all(reader);
  archive_read_support_format_all(reader);
  EXPECT_EQ(archive_read_open_filename(reader, path.c_str(), 16384), ARCHIVE_OK);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    ReadEntry item;
    // The entry object belongs to the reader, which reuses it for the next header, so everything
    // needed is copied out first.
    item.name = archive_entry_pathname(entry);
    item.mode = archive_entry_perm(entry);
    item.regular = archive_entry_filetype(entry) == AE_IFREG;
    item.mtime = archive_entry_mtime(entry);
    std::vector<char> buffer(static_cast<std::size_t>(archive_entry_size(entry)));
    // Skipped for an empty entry, where the vector may have no storage to point to.
    if (!buffer.empty()) archive_read_data(reader, buffer.data(), buffer.size());
    item.data.assign(buffer.begin(), buffer.end());
    out.entries.push_back(item);
  }
  // Format and filters are detected while reading, so they are asked for after the loop and before
  // the reader is freed.
  out.format = archive_format(reader);
  for (int i = 0; i < archive_filter_count(reader); ++i)
    out.filters.push_back(archive_filter_name(reader, i));
  archive_read_free(reader);
  return out;
}

// The keys of the top level of a JSON text, in the order they are written.
std::vector<std::string> writtenKeys(const std::string& text) {
  std::vector<std::string> keys;
  // Matches keys indented by exactly two spaces, which leaves out deeper levels. The text is
  // searched instead of the parsed object because parsing may not keep the written order.
  std::regex key(R"re(^  "([^"]+)":)re", std::regex::multiline);
  for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it)
    keys.push_back((*it)[1]);
  return keys;
}

class LogExport : public ::testing::Test {
 protected:
  // This is 14:05:09 UTC on 1 March 2025, plus 456 milliseconds that the whole-second times in the
  // archive drop.
  Clock::time_point now = Clock::from_time_t(1740837909) + std::chrono::milliseconds(456);
  // Made by the same function as the folder name in the archive, so the tests hold in any time
  // zone.
  std::string stamp = logExportStamp(now);
  TempDir dir;
  std::string path = (dir.path() / "out.tar.gz").string();
};

TEST_F(LogExport, ArchiveHoldsTheFourEntriesInOrder) {
  // The page sends a hostname of its own, which has to lose against the machine's.
  Json page = {{"user_email", "a@b.c"}, {"entry_count", 3}, {"hostname", "spoofed"}};
  LogExportContent content{"page log\n", "[ring]\n", "[trace]\n",
                           logExportMetadata(page, now, "box-1")};
  writeLogArchive(path, content, now);

  // The two bytes that open any gzip file.
  std::string head = testing::readFile(path).substr(0, 2);
  EXPECT_EQ(head, "\x1f\x8b");
  ReadArchive read = readArchive(path);
  EXPECT_EQ(read.format, ARCHIVE_FORMAT_TAR_USTAR);
  EXPECT_NE(std::find(read.filters.begin(), read.filters.end(), "gzip"), read.filters.end());
  std::string folder = "Desktop_" + stamp + "/";
  // An assertion that stops the test, since the loop below indexes four entries.
  ASSERT_EQ(read.entries.size(), 4u);
  const char* names[] = {"desktop.log", "desktop_go.log", "desktop_update.log", "desktop.json"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(read.entries[i].name, folder + names[i]);
    EXPECT_EQ(read.entries[i].mode, 0644u);
    EXPECT_TRUE(read.entries[i].regular);
    EXPECT_EQ(read.entries[i].mtime, 1740837909);
  }
  EXPECT_EQ(read.entries[0].data, "page log\n");
  EXPECT_EQ(read.entries[1].data, "[ring]\n");
  EXPECT_EQ(read.entries[2].data, "[trace]\n");

  const std::string& json = read.entries[3].data;
  std::vector<std::string> keys = writtenKeys(json);
  // The keys come out in alphabetical order, the page's and the machine's mixed together.
  EXPECT_EQ(keys, (std::vector<std::string>{"captured_at", "entry_count", "host_arch", "host_os",
                                            "hostname", "user_email"}));
  Json meta = Json::parse(json);
  EXPECT_EQ(meta["hostname"], "box-1");
  EXPECT_EQ(meta["host_os"], "linux");
  EXPECT_EQ(meta["entry_count"], 3);
  // The hour, minute and offset depend on the local time zone. The seconds stay 09, because
  // offsets are whole minutes.
  EXPECT_TRUE(std::regex_match(meta["captured_at"].get<std::string>(),
                               std::regex(R"(2025-0[23]-\d\dT\d\d:\d\d:09(Z|[+-]\d\d:\d\d))")))
      << meta["captured_at"];
}

TEST_F(LogExport, EmptyPageTextStillWritesLogAndMetadata) {
  // Null metadata is accepted as no page keys. Empty ring and trace texts leave their entries out,
  // while the page log is written even when empty.
  LogExportContent content{"", "", "", logExportMetadata(Json(), now, "")};
  writeLogArchive(path, content, now);
  ReadArchive read = readArchive(path);
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].name, "Desktop_" + stamp + "/desktop.log");
  EXPECT_EQ(read.entries[0].data, "");
  EXPECT_EQ(read.entries[1].name, "Desktop_" + stamp + "/desktop.json");
  EXPECT_EQ(Json::parse(read.entries[1].data)["hostname"], "");
}

TEST_F(LogExport, SecondExportOfTheSameSecondReplacesTheFirst) {
  writeLogArchive(path, {std::string(100000, 'a'), "", "", Json::object()}, now);
  // Given an explicit path, the writer replaces the file there; it does not look for a free name.
  writeLogArchive(path, {"second", "", "", Json::object()}, now);
  ReadArchive read = readArchive(path);
  ASSERT_FALSE(read.entries.empty());
  EXPECT_EQ(read.entries[0].data, "second");
}

TEST_F(LogExport, FailuresLeaveNoFileBehind) {
  // The folder "no" is never created, so opening the file fails.
  std::string missing = (dir.path() / "no" / "x.tar.gz").string();
  try {
    writeLogArchive(missing, {"x", "", "", Json::object()}, now);
    ADD_FAILURE() << "expected a rejection";
  } catch (const MethodError& e) {
    EXPECT_EQ(std::string(e.what()),
              "could not create " + missing + ": open " + missing + ": No such file or directory");
  }

  // Random bytes do not compress, so the archive outgrows the file size limit mid-write.
  std::string noise(std::size_t{256} * 1024, '\0');
  std::uint32_t state = 12345;
  // The fixed seed gives the same bytes on each run, and unsigned arithmetic wraps by definition.
  // The top byte is taken because the low bits of such a generator repeat after short cycles.
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  // 262144 bytes of noise against a limit of 4096. An outcome of 0 means the export threw
  // MethodError, 1 that it claimed success.
  int outcome = testing::runWithFileSizeLimit(4096, [&] {
    try {
      writeLogArchive(path, {noise, "", "", Json::object()}, now);
      return 1;
    } catch (const MethodError&) {
      return 0;
    }
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(LogExport, SaveLogsPacksRingAndTraceAndReportsToTheShell) {
  testing::FakeDesktopTools tools;
  testing::FakeShell shell;
  fs::path trace = dir.path() / "update.log";
  testing::writeFile(trace, "[2025-03-01 14:05:09] phase=downloading\n");
  setUpdateTraceFile(trace.string());
  goLogPush("INFO", "marker %d", 42);

  std::string result = saveLogs(dir.str(), "page text", Json{{"hostname", "spoofed"}}, shell);
  // The trace path is shared by the whole process. It is cleared before the checks, because a
  // failed ASSERT would leave the test early and pass the setting on to later tests.
  setUpdateTraceFile("");

  // The name comes from the real clock, so only its shape can be checked.
  EXPECT_TRUE(std::regex_match(fs::path(result).filename().string(),
                               std::regex(R"(Desktop_\d{4}_\d\d_\d\d_\d{6}\.tar\.gz)")))
      << result;
  EXPECT_EQ(fs::path(result).parent_path(), dir.path());
  ReadArchive read = readArchive(result);
  ASSERT_EQ(read.entries.size(), 4u);
  EXPECT_EQ(read.entries[0].data, "page text");
  EXPECT_NE(read.entries[1].data.find("] INFO | marker 42\n"), std::string::npos);
  EXPECT_EQ(read.entries[2].data, "[2025-03-01 14:05:09] phase=downloading\n");
  EXPECT_EQ(Json::parse(read.entries[3].data)["hostname"], machineHostname());

  // The 9 bytes are the length of "page text", not the size of the archive, and the one metadata
  // key is the page's hostname.
  EXPECT_EQ(shell.lines(),
            (std::vector<std::string>{"==== SaveLogs invoked (9 bytes, 1 meta keys) ====",
                                      "SaveLogs: writing to " + result,
                                      "SaveLogs: wrote 9 bytes to " + result}));
  ASSERT_TRUE(testing::waitForFile(tools.record("dbus-send")));
  std::string dbusArgs = testing::readFile(tools.record("dbus-send"));
  // The path can be compared unescaped because it holds no characters that the file URI encodes.
  // The newline shows that nothing follows it in the argument.
  EXPECT_NE(dbusArgs.find("array:string:file://" + result + "\n"), std::string::npos) << dbusArgs;
}

// Without a downloads folder the export lands in /tmp, where anyone can plant the predictable
// name first: it must neither write through a planted link nor replace a planted file, and
// what it writes is readable by this user only.
TEST_F(LogExport, InASharedFolderTheExportNeverWritesThroughAPlantedName) {
  testing::FakeDesktopTools tools;
  testing::FakeShell shell;
  TempDir shared;
  fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
  testing::writeFile(dir.path() / "victim", "keep me");
  // The stamp has a resolution of one second: plant the names of the seconds around now.
  auto start = Clock::now();
  // Covers seven stamps, from one second before the start to five after, so the export still meets
  // a planted name if it begins a little late.
  for (int second = -1; second <= 5; ++second) {
    std::string planted = "Desktop_" + logExportStamp(start + std::chrono::seconds(second));
    fs::create_symlink(dir.path() / "victim", shared.path() / (planted + ".tar.gz"));
    // The next free name follows SaveFile's rule: the number goes before the last extension.
    testing::writeFile(shared.path() / (planted + ".tar (1).gz"), "theirs");
  }

  std::string result = saveLogs(shared.str(), "page text", Json::object(), shell);
  // For each stamp the link holds the plain name and the file holds number 1, so the export has to
  // take number 2.
  EXPECT_TRUE(std::regex_match(fs::path(result).filename().string(),
                               std::regex(R"(Desktop_\d{4}_\d\d_\d\d_\d{6}\.tar \(2\)\.gz)")))
      << result;
  EXPECT_EQ(fs::status(result).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Uses at, which throws on an archive without entries, where plain indexing would be undefined.
  EXPECT_EQ(readArchive(result).entries.at(0).data, "page text");
  EXPECT_EQ(testing::readFile(dir.path() / "victim"), "keep me");
  for (const auto& entry : fs::directory_iterator(shared.path())) {
    // Links are left out because reading one would give the victim's text; the victim was compared
    // above.
    if (entry.path().string() != result && !entry.is_symlink()) {
      EXPECT_EQ(testing::readFile(entry.path()), "theirs") << entry.path();
    }
  }
}

}  // namespace
}  // namespace lumeno
