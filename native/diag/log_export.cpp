/*
 * Packs log texts and metadata into a gzip-compressed tar file. saveLogs collects the page's text,
 * the in-memory ring, the update trace and the metadata, picks the file according to whether the
 * folder is shared, and has writeLogArchiveTo fill it through ArchiveWriter. Errors surface as
 * MethodError after the partial file is removed. The trace file's path is the only state kept
 * between calls, guarded by its own mutex.
 */
#include "diag/log_export.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "common/method_table.h"
#include "common/shell_port.h"
#include "common/strfmt.h"
#include "diag/file_reveal.h"
#include "diag/file_saver.h"
#include "diag/log_ring.h"

namespace lumeno {
namespace {

std::mutex traceFileMu;
// Call only with traceFileMu held; the reference gives direct access to the shared string. As a
// local static it is constructed on first use.
std::string& traceFileSlot() {
  static std::string path;
  return path;
}

std::tm localTime(Clock::time_point now) {
  std::time_t secs = Clock::to_time_t(now);
  std::tm local{};
  // localtime_r fills a caller-owned struct, so threads do not overwrite each other's result as
  // they could with localtime.
  localtime_r(&secs, &local);
  return local;
}

const char* hostOs() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#else
  return "unknown";
#endif
}

// Fixed at compile time, so it names the architecture the program was built for: a 32-bit x86
// build gives "386" on a 64-bit machine too.
const char* hostArch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

// A file that is unnamed or cannot be opened gives an empty text, and the archive then carries no
// entry for it. The trace is thus optional and cannot make an export fail.
std::string readWholeFile(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return in.bad() ? std::string() : out.str();
}

// Wraps one libarchive writer. The first error is kept in error_ and turns later add calls into
// no-ops, so callers can add everything and check once, at finish. The descriptor stays the
// caller's: libarchive does not close one given to archive_write_open_fd.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(int fd) : archive_(archive_write_new()) {
    // The checks stop at the first failing step, so error_ holds that step's message.
    if (archive_write_set_format_ustar(archive_) != ARCHIVE_OK ||
        archive_write_add_filter_gzip(archive_) != ARCHIVE_OK ||
        archive_write_open_fd(archive_, fd) != ARCHIVE_OK)
      error_ = archiveError();
  }
  ~ArchiveWriter() { archive_write_free(archive_); }
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  void add(const std::string& name, const std::string& data, std::time_t mtime) {
    if (!error_.empty()) return;
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // A tar header comes before its data and states the size, so the size must be known before
    // archive_write_header. This is why entries are passed as whole strings.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
    archive_entry_set_mtime(entry.get(), mtime, 0);
    if (archive_write_header(archive_, entry.get()) != ARCHIVE_OK) {
      error_ = archiveError();
      return;
    }
    // A short write counts as a failure, since the entry would hold less than its header says. An
    // empty entry consists of its header alone.
    if (!data.empty() && archive_write_data(archive_, data.data(), data.size()) !=
                             static_cast<la_ssize_t>(data.size()))
      error_ = archiveError();
  }

  // Ends the tar stream and the gzip stream; returns the first error of the whole write.
  std::string finish() {
    // Closing writes out what is still buffered, so it must happen while the descriptor is open.
    // An earlier error wins over one from closing.
    if (archive_write_close(archive_) != ARCHIVE_OK && error_.empty()) error_ = archiveError();
    return error_;
  }

 private:
  std::string archiveError() {
    const char* text = archive_error_string(archive_);
    // The fallback text keeps error_ from staying empty after a failure, because an empty error_
    // means success.
    return text ? text : "archive write failed";
  }

  archive* archive_;
  std::string error_;
};

}  // namespace

void setUpdateTraceFile(const std::string& path) {
  std::lock_guard lock(traceFileMu);
  traceFileSlot() = path;
}

std::string updateTraceFile() {
  std::lock_guard lock(traceFileMu);
  return traceFileSlot();
}

std::string logExportStamp(Clock::time_point now) {
  std::tm local = localTime(now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y_%m_%d_%H%M%S", &local);
  return stamp;
}

std::string rfc3339Local(Clock::time_point now) {
  std::tm local = localTime(now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is in seconds east of UTC. For -12600 the sign is '-', 12600 / 3600 gives 3 and 1800
  // / 60 gives 30, so the text ends in "-03:30".
  long offset = local.tm_gmtoff;
  if (offset == 0) return std::string(stamp) + "Z";
  char sign = offset < 0 ? '-' : '+';
  offset = offset < 0 ? -offset : offset;
  return std::string(stamp) + strfmt("%c%02ld:%02ld", sign, offset / 3600, (offset % 3600) / 60);
}

Json logExportMetadata(const Json& pageMeta, Clock::time_point now, const std::string& hostname) {
  // Anything but an object, such as null or a list, is replaced by an empty object. The four keys
  // set below overwrite page values of the same name.
  Json meta = pageMeta.is_object() ? pageMeta : Json::object();
  meta["captured_at"] = rfc3339Local(now);
  meta["host_os"] = hostOs();
  meta["host_arch"] = hostArch();
  meta["hostname"] = hostname;
  return meta;
}

namespace {

// Writes the archive into the open file `fd` (named `path`) and closes it; a failure removes
// the file.
void writeLogArchiveTo(int fd, const std::string& path, const LogExportContent& content,
                       Clock::time_point now) {
  // Entries share one top folder, such as "Desktop_2025_03_01_140509/", so unpacking does not
  // scatter files.
  std::string folder = "Desktop_" + logExportStamp(now) + "/";
  std::time_t mtime = Clock::to_time_t(now);
  std::string error;
  {
    // The inner block destroys the writer before the descriptor is closed below.
    ArchiveWriter writer(fd);
    writer.add(folder + "desktop.log", content.pageText, mtime);
    // The ring and trace entries appear only when they have content; desktop.log and desktop.json
    // are added even when empty.
    if (!content.ringText.empty()) writer.add(folder + "desktop_go.log", content.ringText, mtime);
    if (!content.updateTrace.empty())
      writer.add(folder + "desktop_update.log", content.updateTrace, mtime);
    writer.add(folder + "desktop.json", content.metadata.dump(2), mtime);
    error = writer.finish();
  }
  if (::close(fd) != 0 && error.empty())
    error = strfmt("close %s: %s", path.c_str(), std::strerror(errno));
  if (!error.empty()) {
    ::unlink(path.c_str());
    throw MethodError(error);
  }
}

int openReplacing(const std::string& path) {
  // An existing file is emptied and keeps its permissions; a new one gets 0666 less the umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    throw MethodError(strfmt("could not create %s: open %s: %s", path.c_str(), path.c_str(),
                             std::strerror(errno)));
  return fd;
}

}  // namespace

void writeLogArchive(const std::string& path, const LogExportContent& content,
                     Clock::time_point now) {
  writeLogArchiveTo(openReplacing(path), path, content, now);
}

std::string machineHostname() {
  // The array is zeroed and its last byte held back, so even a cut-off host name ends in a NUL.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string saveLogs(const std::string& folder, const std::string& pageText, const Json& pageMeta,
                     ShellPort& shell) {
  std::size_t metaKeys = pageMeta.is_object() ? pageMeta.size() : 0;
  shell.shellLog(
      strfmt("==== SaveLogs invoked (%zu bytes, %zu meta keys) ====", pageText.size(), metaKeys));
  // One time value serves the file name, the folder inside, the entry times and "captured_at", so
  // they agree even when the export takes seconds.
  Clock::time_point now = Clock::now();
  std::string name = "Desktop_" + logExportStamp(now) + ".tar.gz";
  LogExportContent content{pageText, goLogText(), readWholeFile(updateTraceFile()),
                           logExportMetadata(pageMeta, now, machineHostname())};
  std::string path = (std::filesystem::path(folder) / name).string();
  // Stays -1 unless the shared-folder branch opens a file; that branch also replaces path, since a
  // numbered name may have been taken.
  int fd = -1;
  if (isSharedFolder(folder)) {
    // Anyone may have made this predictable name first (a link to one of our files, a file
    // they can read): take a fresh one, private to us, like any other save there.
    CreatedFile file = createUniqueFile(folder, name);
    fd = file.fd;
    path = file.path;
  }
  shell.shellLog("SaveLogs: writing to " + path);
  if (fd < 0) fd = openReplacing(path);
  writeLogArchiveTo(fd, path, content, now);
  // Reached only with a complete, closed archive, because writeLogArchiveTo throws otherwise.
  revealInFileManager(path, shell);
  // The count is that of the page's text, not the size of the compressed archive.
  shell.shellLog(strfmt("SaveLogs: wrote %zu bytes to %s", pageText.size(), path.c_str()));
  return path;
}

}  // namespace lumeno
