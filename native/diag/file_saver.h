#pragma once

#include <cstddef>
#include <string>

namespace lumeno {

// The name a page-supplied file name is saved under: trimmed, its last path element only
// ("/" and "\" both separate), "download.bin" when nothing usable is left.
std::string safeSaveName(const std::string& requested);

struct CreatedFile {
  int fd;
  std::string path;
};

// Creates the first free candidate name for `name` in `folder` (see writeUniqueFile), open for
// writing. Throws MethodError like writeUniqueFile.
CreatedFile createUniqueFile(const std::string& folder, const std::string& name);

// Writes all of `data`; returns 0 or the errno of the failure.
int writeAll(int fd, const char* data, std::size_t size);

// Writes `content` into `folder` under the first free name among `name`, "stem (1).ext" …
// "stem (999).ext" and "stem (<nanoseconds>).ext". Each candidate is created exclusively, so
// concurrent saves never share a file. Returns the full path; throws MethodError with the text
// the page sees. A candidate that could not be fully written is removed again.
std::string writeUniqueFile(const std::string& folder, const std::string& name,
                            const std::string& content);

struct SavedFile {
  std::string path;
  std::size_t size = 0;
};

// SaveFile's core: decodes the page's base64 content and writes it into `folder`.
SavedFile saveBase64File(const std::string& folder, const std::string& requestedName,
                         const std::string& base64Content);

}  // namespace lumeno
