#include "diag/file_saver.h"

#include <fcntl.h>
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
  std::string name = trimSpace(requested);
  std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  if (name.empty() || name == "." || name == "..") return "download.bin";
  return name;
}

CreatedFile createUniqueFile(const std::string& folder, const std::string& name) {
  std::size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);

  auto candidate = [&](int index) -> std::string {
    if (index == 0) return name;
    long long number = index;
    if (index > 999) {
      number = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    }
    return strfmt("%s (%lld)%s", stem.c_str(), number, ext.c_str());
  };

  for (int index = 0; index <= 1000; ++index) {
    std::string path = (std::filesystem::path(folder) / candidate(index)).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return {fd, path};
    if (errno != EEXIST)
      throw MethodError(strfmt("could not write %s: %s", path.c_str(), std::strerror(errno)));
  }
  throw MethodError(strfmt("could not find a free filename for %s", name.c_str()));
}

int writeAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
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
  if (!content) throw MethodError("bad base64 payload: " + decodeError);
  if (content->empty()) throw MethodError("refusing to write an empty file");
  return {writeUniqueFile(folder, safeSaveName(requestedName), *content), content->size()};
}

}  // namespace lumeno
