#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "diag/file_saver.h"

namespace lumeno {

// Saves too large to hand over as one base64 string arrive piece by piece. The name follows
// SaveFile's rules and is reserved when the save starts; the bytes go to a hidden part file in
// the same folder that replaces the reserved name only when the save finishes, so an
// interrupted export never shows up as a complete file. Any failure removes both files.
class StreamedSaves {
 public:
  explicit StreamedSaves(std::size_t maxOpen = 8) : maxOpen_(maxOpen) {}
  ~StreamedSaves();
  StreamedSaves(const StreamedSaves&) = delete;
  StreamedSaves& operator=(const StreamedSaves&) = delete;

  // Returns the id the other calls take. Throws MethodError.
  std::string start(const std::string& folder, const std::string& requestedName);
  void append(const std::string& id, const std::string& base64Piece);
  SavedFile finish(const std::string& id);
  // Drops the save and its files; an unknown id is ignored.
  void cancel(const std::string& id);

 private:
  struct Session;
  std::shared_ptr<Session> find(const std::string& id);
  std::shared_ptr<Session> take(const std::string& id);

  std::size_t maxOpen_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
};

}  // namespace lumeno
