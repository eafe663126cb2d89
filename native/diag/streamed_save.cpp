/*
 * Receives a file in base64 pieces and puts it in place only when complete. start reserves the
 * final name with an empty file and opens a part file beside it, append adds decoded bytes to the
 * part, and finish renames it over the reserved name. mu_ guards the session map and each
 * session's own mutex guards its files. A journal record per save lets cleanUnfinishedSaves remove
 * what a crashed process left.
 */
#include "diag/streamed_save.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/base64.h"
#include "common/json.h"
#include "common/method_table.h"
#include "common/strfmt.h"

namespace lumeno {

// Sessions are shared pointers, so a caller that found one can still lock it after another thread
// took it out of the map. Such a caller must check `closed` first.
struct StreamedSaves::Session {
  std::mutex mu;
  std::string path;         // the reserved final name
  std::string partPath;     // where the bytes go until the save finishes
  std::string journalPath;  // the record naming both; empty when there is none
  int fd = -1;
  // Decoded bytes written so far; finish refuses a save where this is still zero.
  std::size_t size = 0;
  bool closed = false;

  // Closes and removes both files (a failed or abandoned save leaves nothing behind).
  void discard() {
    // finish sets fd to -1 before it closes the descriptor, so a discard after that does not close
    // the number a second time.
    if (fd >= 0) ::close(fd);
    fd = -1;
    closed = true;
    ::unlink(partPath.c_str());
    ::unlink(path.c_str());
    // The record goes last: a crash before this point still leaves the next start a note of both
    // files.
    forget();
  }

  void forget() {
    if (!journalPath.empty()) ::unlink(journalPath.c_str());
    journalPath.clear();
  }
};

namespace {

// mkostemps needs the six X directly before the suffix, and the 5 passed to it in start is the
// length of ".part". Change them together.
const char* const kPartPattern = ".save-XXXXXX.part";

// ".save-" + six characters of mkostemps + ".part", and nothing else.
bool isPartName(const std::string& name) {
  const std::string pattern = kPartPattern;
  if (name.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // An X position accepts any character but "/"; the others must match exactly.
    // ".save-aB3x9Z.part" passes, "save-aB3x9Z.part" does not.
    if (pattern[i] == 'X' ? name[i] == '/' : name[i] != pattern[i]) return false;
  }
  return true;
}

bool processAlive(long pid) {
  // Signal 0 only tests for existence, and EPERM means the process exists under another user. Zero
  // and negative numbers address process groups in kill, so they count as not alive.
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Notes the save's files; a save whose record cannot be written still runs (it is only not
// found again after a crash).
std::string writeJournal(const std::string& journalDir, const std::string& id,
                         const std::string& path, const std::string& partPath) {
  if (journalDir.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(journalDir, ec);
  std::string record = (std::filesystem::path(journalDir) / (id + ".json")).string();
  int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  // The process id lets a later clean-up leave the saves of a still running program alone.
  std::string text = Json{{"pid", ::getpid()}, {"file", path}, {"part", partPath}}.dump();
  bool written = writeAll(fd, text.data(), text.size()) == 0;
  // A record that may be incomplete is removed, as it could not be relied on to name the files.
  if (::close(fd) != 0 || !written) {
    ::unlink(record.c_str());
    return {};
  }
  return record;
}

std::string randomId() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw MethodError("could not create a save id");
  std::string id;
  // Two digits per byte, so 5 gives "05" and the id has 32 characters. It also serves as the
  // journal record's file name.
  for (unsigned char b : bytes) id += strfmt("%02x", b);
  return id;
}

MethodError unknownSave(const std::string& id) {
  return MethodError("no save in progress with id " + quoted(id));
}

}  // namespace

StreamedSaves::~StreamedSaves() { discardAll(); }

void StreamedSaves::discardAll() {
  std::map<std::string, std::shared_ptr<Session>> running;
  {
    std::lock_guard lock(mu_);
    // The map is emptied under mu_, but sessions are locked only after it is released. append
    // takes mu_ while holding a session's lock, so nesting them the other way here could deadlock.
    running.swap(sessions_);
  }
  for (auto& [id, session] : running) {
    std::lock_guard lock(session->mu);
    if (!session->closed) session->discard();
  }
}

std::string StreamedSaves::start(const std::string& folder, const std::string& requestedName) {
  {
    std::lock_guard lock(mu_);
    // Checked before anything is created, so a refused start leaves no files.
    if (sessions_.size() >= maxOpen_) throw MethodError("too many saves in progress");
  }
  auto session = std::make_shared<Session>();
  // The empty file holds the final name: other saves see it as taken and move on to the next
  // number.
  CreatedFile reserved = createUniqueFile(folder, safeSaveName(requestedName));
  ::close(reserved.fd);
  session->path = reserved.path;
  // The part file lies in the target folder, so the rename in finish stays within one file system
  // and needs no copying.
  std::string part = (std::filesystem::path(folder) / kPartPattern).string();
  // mkostemps writes the chosen name back into `part`. It creates the file with mode 0600, which
  // is why the folder's mode is set separately below.
  session->fd = ::mkostemps(part.data(), 5, O_CLOEXEC);
  if (session->fd < 0) {
    // errno is saved first because unlink may change it.
    int error = errno;
    ::unlink(reserved.path.c_str());
    throw MethodError(
        strfmt("could not write %s: %s", reserved.path.c_str(), std::strerror(error)));
  }
  ::fchmod(session->fd, newFileMode(folder));
  session->partPath = part;

  std::string id = randomId();
  session->journalPath = writeJournal(journalDir_, id, session->path, part);
  // The session enters the map only when its files and paths are set, so find cannot return a
  // half-prepared one.
  std::lock_guard lock(mu_);
  sessions_[id] = session;
  return id;
}

std::shared_ptr<StreamedSaves::Session> StreamedSaves::find(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) throw unknownSave(id);
  return it->second;
}

// Removing the session under mu_ gives it to one caller only, so of a finish and a cancel at the
// same time just one gets to act.
std::shared_ptr<StreamedSaves::Session> StreamedSaves::take(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  auto session = it->second;
  sessions_.erase(it);
  return session;
}

void StreamedSaves::append(const std::string& id, const std::string& base64Piece) {
  auto session = find(id);
  // Held through decoding and writing, so two appends to one save cannot mix their bytes while
  // other saves go on.
  std::lock_guard lock(session->mu);
  // finish, cancel or discardAll may have ended the save between find and this lock.
  if (session->closed) throw unknownSave(id);
  std::string decodeError;
  auto piece = base64Decode(base64Piece, &decodeError);
  std::string failure;
  if (!piece) {
    failure = "bad base64 payload: " + decodeError;
  } else if (int error = writeAll(session->fd, piece->data(), piece->size()); error != 0) {
    failure = strfmt("could not write %s: %s", session->path.c_str(), std::strerror(error));
  }
  if (failure.empty()) {
    session->size += piece->size();
    return;
  }
  // A save with a piece missing must never finish as if it were complete.
  session->discard();
  // The result does not matter: it is null when another caller has already taken the session.
  take(id);
  throw MethodError(failure);
}

SavedFile StreamedSaves::finish(const std::string& id) {
  // The id is used up here, so a finish that fails ends the save and cannot be retried.
  auto session = take(id);
  if (!session) throw unknownSave(id);
  std::lock_guard lock(session->mu);
  if (session->closed) throw unknownSave(id);
  int fd = session->fd;
  session->fd = -1;
  std::string failure;
  // Closing comes before the rename, so a write error reported only at close keeps the file from
  // getting its final name.
  bool closed = ::close(fd) == 0;
  if (closed && session->size == 0) {
    failure = "refusing to write an empty file";
  } else if (!closed || ::rename(session->partPath.c_str(), session->path.c_str()) != 0) {
    failure = strfmt("could not write %s: %s", session->path.c_str(), std::strerror(errno));
  }
  if (!failure.empty()) {
    session->discard();
    throw MethodError(failure);
  }
  session->closed = true;
  // Only the record goes; discard would delete the finished file. After a crash just before this,
  // the clean-up still keeps the file, because it is no longer empty.
  session->forget();
  return {session->path, session->size};
}

void StreamedSaves::cancel(const std::string& id) {
  auto session = take(id);
  // An unknown id is no error, so cancelling twice or after finish does nothing.
  if (!session) return;
  std::lock_guard lock(session->mu);
  if (!session->closed) session->discard();
}

std::size_t cleanUnfinishedSaves(const std::string& journalDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::size_t cleaned = 0;
  // When the folder cannot be opened, for instance because it does not exist yet, ec is set and
  // the loop has no rounds.
  for (const auto& entry : fs::directory_iterator(journalDir, ec)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    // Exceptions are off, so damaged JSON gives a value that is no object: both names stay empty
    // and only the record is removed.
    Json record = Json::parse(in, nullptr, false);
    if (record.is_object() && processAlive(record.value("pid", 0L))) continue;
    std::string file = record.is_object() ? record.value("file", "") : "";
    std::string part = record.is_object() ? record.value("part", "") : "";
    struct stat info {};
    // The name pattern and the lstat check limit what a wrong record can remove: a link or a file
    // named otherwise stays.
    if (isPartName(fs::path(part).filename()) && ::lstat(part.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode))
      ::unlink(part.c_str());
    // A reserved name that holds bytes is no longer the save's: someone wrote there since.
    if (!file.empty() && ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size == 0)
      ::unlink(file.c_str());
    fs::remove(entry.path(), ec);
    ++cleaned;
  }
  return cleaned;
}

std::string unfinishedSavesDir(const std::string& configDirName, const EnvLookup& env) {
  // A name with "/" would lead to another place in the tree, so it gets no journal.
  if (configDirName.empty() || configDirName.find('/') != std::string::npos) return {};
  std::string base = envValue(env, "XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as in downloadsDir; otherwise a start from another
  // working directory would not find the records.
  if (base.empty() || base.front() != '/') {
    std::string home = homeDir(env);
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/" + configDirName + "/unfinished-saves";
}

}  // namespace lumeno
