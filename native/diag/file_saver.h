#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace lumeno {

// The name a page-supplied file name is saved under: trimmed, its last path element only
// ("/" and "\" both separate), "download.bin" when nothing usable is left. A name holding a NUL
// throws MethodError.
std::string safeSaveName(const std::string& requested);

// File names are at most this many bytes (the limit of the usual Linux file systems).
constexpr std::size_t kMaxNameBytes = 255;
// Extensions up to this length survive when a name has to be shortened.
constexpr std::size_t kMaxExtensionBytes = 32;

// stem + suffix + ext, the stem cut at a UTF-8 character boundary so that the whole fits in
// kMaxNameBytes. A longer extension is cut along with the stem.
std::string fitName(const std::string& stem, const std::string& suffix, const std::string& ext);

// A folder other users can write into (such as /tmp, the last fall-back for saves): files made
// there are readable by this user only.
bool isSharedFolder(const std::string& folder);
// 0600 in a shared folder, else 0644.
mode_t newFileMode(const std::string& folder);

struct CreatedFile {
  int fd;
  std::string path;
};

// Creates the first free candidate name for `name` in `folder` (see writeUniqueFile), open for
// writing, never through a symbolic link, with newFileMode(folder). Throws MethodError like
// writeUniqueFile.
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
