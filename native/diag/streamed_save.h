#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "diag/downloads_dir.h"
#include "diag/file_saver.h"

namespace lumeno {

// Saves too large to hand over as one base64 string arrive piece by piece. The name follows
// SaveFile's rules and is reserved when the save starts; the bytes go to a hidden part file in
// the same folder that replaces the reserved name only when the save finishes, so an
// interrupted export never shows up as a complete file. Any failure removes both files.
//
// A save cut short by a crash or a kill cannot clean up after itself: while it runs, a record
// in the journal folder names its two files, and cleanUnfinishedSaves removes them at the next
// start.
class StreamedSaves {
 public:
  explicit StreamedSaves(std::size_t maxOpen = 8, std::string journalDir = {})
      : maxOpen_(maxOpen), journalDir_(std::move(journalDir)) {}
  ~StreamedSaves();
  StreamedSaves(const StreamedSaves&) = delete;
  StreamedSaves& operator=(const StreamedSaves&) = delete;

  // Returns the id the other calls take. Throws MethodError.
  std::string start(const std::string& folder, const std::string& requestedName);
  void append(const std::string& id, const std::string& base64Piece);
  SavedFile finish(const std::string& id);
  // Drops the save and its files; an unknown id is ignored.
  void cancel(const std::string& id);
  // Drops every save still running: the application is ending.
  void discardAll();

 private:
  struct Session;
  std::shared_ptr<Session> find(const std::string& id);
  std::shared_ptr<Session> take(const std::string& id);

  std::size_t maxOpen_;
  std::string journalDir_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
};

// Removes what streamed saves of earlier runs left behind (the hidden part file and the empty
// reserved file) for every journal record whose process has ended, then the record. Files are
// removed only while they are what the save made: a regular part file of the save's own name
// pattern, and a reserved file that is still a regular empty file. Returns how many saves were
// cleaned.
std::size_t cleanUnfinishedSaves(const std::string& journalDir);

// <user configuration folder>/<configDirName>/unfinished-saves: $XDG_CONFIG_HOME when absolute,
// else home + "/.config". Empty when neither is known or the name is not one plain folder name.
std::string unfinishedSavesDir(const std::string& configDirName, const EnvLookup& env);

}  // namespace lumeno
