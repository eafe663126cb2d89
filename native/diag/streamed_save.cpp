#include "diag/streamed_save.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/base64.h"
#include "common/method_table.h"
#include "common/strfmt.h"

namespace lumeno {

struct StreamedSaves::Session {
  std::mutex mu;
  std::string path;      // the reserved final name
  std::string partPath;  // where the bytes go until the save finishes
  int fd = -1;
  std::size_t size = 0;
  bool closed = false;

  // Closes and removes both files (a failed or abandoned save leaves nothing behind).
  void discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    closed = true;
    ::unlink(partPath.c_str());
    ::unlink(path.c_str());
  }
};

namespace {

std::string randomId() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw MethodError("could not create a save id");
  std::string id;
  for (unsigned char b : bytes) id += strfmt("%02x", b);
  return id;
}

MethodError unknownSave(const std::string& id) {
  return MethodError("no save in progress with id " + quoted(id));
}

}  // namespace

StreamedSaves::~StreamedSaves() {
  for (auto& [id, session] : sessions_) session->discard();
}

std::string StreamedSaves::start(const std::string& folder, const std::string& requestedName) {
  {
    std::lock_guard lock(mu_);
    if (sessions_.size() >= maxOpen_) throw MethodError("too many saves in progress");
  }
  auto session = std::make_shared<Session>();
  CreatedFile reserved = createUniqueFile(folder, safeSaveName(requestedName));
  ::close(reserved.fd);
  session->path = reserved.path;
  std::string part = (std::filesystem::path(folder) / ".save-XXXXXX.part").string();
  session->fd = ::mkostemps(part.data(), 5, O_CLOEXEC);
  if (session->fd < 0) {
    int error = errno;
    ::unlink(reserved.path.c_str());
    throw MethodError(
        strfmt("could not write %s: %s", reserved.path.c_str(), std::strerror(error)));
  }
  ::fchmod(session->fd, 0644);
  session->partPath = part;

  std::string id = randomId();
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
  std::lock_guard lock(session->mu);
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
  take(id);
  throw MethodError(failure);
}

SavedFile StreamedSaves::finish(const std::string& id) {
  auto session = take(id);
  if (!session) throw unknownSave(id);
  std::lock_guard lock(session->mu);
  if (session->closed) throw unknownSave(id);
  int fd = session->fd;
  session->fd = -1;
  std::string failure;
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
  return {session->path, session->size};
}

void StreamedSaves::cancel(const std::string& id) {
  auto session = take(id);
  if (!session) return;
  std::lock_guard lock(session->mu);
  if (!session->closed) session->discard();
}

}  // namespace lumeno
