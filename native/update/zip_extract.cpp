/*
 * Makes one forward pass over the archive with libarchive: each entry's name becomes a normalized
 * absolute path, is checked against the target folder, and is then created as a folder or streamed
 * to disk. The reader carries the position, so writeEntry has to run after its entry's header is
 * read and before the next one. Failures travel as exceptions, and the owning pointer frees the
 * reader on every exit.
 */
#include "update/zip_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lumeno::update {
namespace {

namespace fs = std::filesystem;

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

std::string archiveError(archive* reader) {
  const char* text = archive_error_string(reader);
  // libarchive may have no message set, and a std::string can't be built from null.
  return text ? text : "corrupt zip archive";
}

// Compares text only, so both paths must already be normalized. The added slash keeps "/tmp/ab"
// from passing as inside "/tmp/a".
bool isInside(const std::string& target, const std::string& folder) {
  return target == folder || target.rfind(folder + "/", 0) == 0;
}

// Errors are collected in a string instead of thrown at once, so the descriptor is closed before
// fail() runs.
void writeEntry(archive* reader, const std::string& target, mode_t mode) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) fail("open " + target + ": " + std::strerror(errno));
  std::vector<char> buffer(1 << 16);
  std::string error;
  for (;;) {
    la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      error = archiveError(reader);
      break;
    }
    // write() may accept less than asked: after 40000 of 65536 bytes, the next call sends the
    // remaining 25536.
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(n) && error.empty()) {
      ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n) - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        error = "write " + target + ": " + std::strerror(errno);
      else
        done += static_cast<std::size_t>(w);
    }
    if (!error.empty()) break;
  }
  // A failed close can mean lost data, so it counts as an error unless an earlier one already
  // explains the failure.
  if (::close(fd) != 0 && error.empty()) error = "close " + target + ": " + std::strerror(errno);
  if (!error.empty()) fail(error);
}

}  // namespace

void extractZip(const std::string& archivePath, const std::string& folder) {
  ArchivePtr reader(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
    fail(archiveError(reader.get()));

  std::string root = fs::absolute(folder).lexically_normal().string();
  while (!root.empty() && root.size() > 1 && root.back() == '/') root.pop_back();

  archive_entry* entry = nullptr;
  for (;;) {
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) fail(archiveError(reader.get()));

    const char* rawName = archive_entry_pathname(entry);
    std::string name = rawName ? rawName : "";
    // With root "/tmp/x", "../y" becomes "/tmp/y" and is refused, while "/etc/p" lands at
    // "/tmp/x/etc/p".
    std::string target = fs::path(root + "/" + name).lexically_normal().string();
    while (target.size() > root.size() && target.back() == '/') target.pop_back();
    mode_t type = archive_entry_filetype(entry);
    bool folderEntry = type == AE_IFDIR || (!name.empty() && name.back() == '/');
    // A hard link can look like a regular file, hence the separate test.
    bool fileEntry = type == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
    if (!isInside(target, root) || (!folderEntry && !fileEntry))
      fail("archive entry escapes the extraction dir: " + name);

    std::error_code ec;
    if (folderEntry) {
      fs::create_directories(target, ec);
      if (ec) fail("mkdir " + target + ": " + ec.message());
      continue;
    }
    // Archives may list a file without entries for its parent folders.
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (ec) fail("mkdir " + fs::path(target).parent_path().string() + ": " + ec.message());
    // Keeps execute bits but drops setuid, setgid and sticky; an entry without permissions gets
    // 0644.
    mode_t mode = archive_entry_perm(entry) & 0777;
    writeEntry(reader.get(), target, mode == 0 ? 0644 : mode);
  }
}

}  // namespace lumeno::update
