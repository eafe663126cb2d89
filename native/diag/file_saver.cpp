/*
 * Turns requested names and content into new files without overwriting existing ones. A name is
 * cleaned by safeSaveName, then createUniqueFile tries numbered variants, each shortened by
 * fitName, until an exclusive open succeeds. The content goes through writeAll, and a failed write
 * removes the file. Errors reach the caller as MethodError, except in writeAll, which returns an
 * errno value.
 */
#include "diag/file_saver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "common/base64.h"
#include "common/method_table.h"
#include "common/strfmt.h"
#include "common/text.h"

namespace lumeno {

std::string safeSaveName(const std::string& requested) {
  // The system would end the name at the NUL and write a file the page never named.
  if (requested.find('\0') != std::string::npos)
    throw MethodError("refusing a file name that contains a NUL character");
  std::string name = trimSpace(requested);
  std::size_t separator = name.find_last_of("/\\");
  // "C:\docs\a.txt" becomes "a.txt"; "docs/" leaves nothing and gets the default name below.
  if (separator != std::string::npos) name.erase(0, separator + 1);
  if (name.empty() || name == "." || name == "..") return "download.bin";
  return name;
}

std::string fitName(const std::string& stem, const std::string& suffix, const std::string& ext) {
  std::string name = stem + suffix + ext;
  if (name.size() <= kMaxNameBytes) return name;
  // An "extension" this long is no extension a program would look at: cut the whole name.
  std::string keep = ext.size() <= kMaxExtensionBytes ? suffix + ext : suffix;
  std::string base = ext.size() <= kMaxExtensionBytes ? stem : stem + ext;
  // With suffix " (1)" and extension ".txt", keep is 8 bytes and room is 247. The whole was longer
  // than 255, so base is longer than room and base[room] exists.
  std::size_t room = kMaxNameBytes - keep.size();
  // Never cut inside a UTF-8 sequence: back off over continuation bytes.
  while (room > 0 && (static_cast<unsigned char>(base[room]) & 0xC0) == 0x80) --room;
  return base.substr(0, room) + keep;
}

bool isSharedFolder(const std::string& folder) {
  struct stat info {};
  // A folder that cannot be examined counts as not shared; creating the file there then reports
  // the real error.
  if (::stat(folder.c_str(), &info) != 0) return false;
  // A folder owned by someone else counts as shared even when others cannot write to it.
  return (info.st_mode & S_IWOTH) != 0 || info.st_uid != ::geteuid();
}

mode_t newFileMode(const std::string& folder) { return isSharedFolder(folder) ? 0600 : 0644; }

CreatedFile createUniqueFile(const std::string& folder, const std::string& name) {
  // Only the last dot counts: "a.tar.gz" is numbered as "a.tar (1).gz". A name such as ".profile"
  // has an empty stem and becomes " (1).profile".
  std::size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);

  auto candidate = [&](int index) -> std::string {
    if (index == 0) return fitName(stem, "", ext);
    long long number = index;
    // Reached only by the last index, 1000, when the plain name and numbers 1 to 999 are all
    // taken.
    if (index > 999) {
      number = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    }
    return fitName(stem, strfmt(" (%lld)", number), ext);
  };

  mode_t mode = newFileMode(folder);
  for (int index = 0; index <= 1000; ++index) {
    std::string path = (std::filesystem::path(folder) / candidate(index)).string();
    // Exclusive creation never follows a link planted under the name; O_NOFOLLOW says so.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return {fd, path};
    // Only a taken name is worth another candidate; errors such as a full disk or a missing folder
    // end the search at once.
    if (errno != EEXIST)
      throw MethodError(strfmt("could not write %s: %s", path.c_str(), std::strerror(errno)));
  }
  throw MethodError(strfmt("could not find a free filename for %s", name.c_str()));
}

int writeAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // A write may take fewer bytes than asked, so the loop goes on from `done`; an interrupted
    // call is repeated.
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::string writeUniqueFile(const std::string& folder, const std::string& name,
                            const std::string& content) {
  CreatedFile file = createUniqueFile(folder, name);
  int error = writeAll(file.fd, content.data(), content.size());
  // Some file systems report a failed write only at close, so its result counts too. An earlier
  // write error is kept, as it is the cause.
  if (::close(file.fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(file.path.c_str());
    throw MethodError(strfmt("could not write %s: %s", file.path.c_str(), std::strerror(error)));
  }
  return file.path;
}

SavedFile saveBase64File(const std::string& folder, const std::string& requestedName,
                         const std::string& base64Content) {
  std::string decodeError;
  auto content = base64Decode(base64Content, &decodeError);
  // The payload is checked before any file is created, so a bad or empty one leaves nothing in the
  // folder.
  if (!content) throw MethodError("bad base64 payload: " + decodeError);
  if (content->empty()) throw MethodError("refusing to write an empty file");
  return {writeUniqueFile(folder, safeSaveName(requestedName), *content), content->size()};
}

}  // namespace lumeno
