#pragma once

#include <chrono>
#include <string>

#include "common/json.h"

namespace lumeno {

class ShellPort;

// The update trace file whose contents a log export carries. The updater names it at start-up
// so that the export can read it without knowing about the updater.
void setUpdateTraceFile(const std::string& path);
std::string updateTraceFile();

using Clock = std::chrono::system_clock;

// "2025_03_01_140509" in local time.
std::string logExportStamp(Clock::time_point now);

// "2025-03-01T14:05:09+01:00" in local time ("Z" for UTC).
std::string rfc3339Local(Clock::time_point now);

// The page's metadata map with "captured_at", "host_os", "host_arch" and "hostname" set.
// A null page map counts as empty.
Json logExportMetadata(const Json& pageMeta, Clock::time_point now, const std::string& hostname);

struct LogExportContent {
  std::string pageText;
  std::string ringText;
  std::string updateTrace;
  Json metadata;
};

// Writes the gzip'd ustar archive to `path` (created or truncated). Throws MethodError with the
// page's text; a partly written file is removed.
void writeLogArchive(const std::string& path, const LogExportContent& content,
                     Clock::time_point now);

// The machine's host name, empty when unavailable.
std::string machineHostname();

// SaveLogs: packs the page's text and metadata with the native ring and the update trace into
// "Desktop_<stamp>.tar.gz" in `folder`, reveals it and returns its full path. In a folder other
// users can write into, the file is made like a save there (exclusively, private, the next free
// name) instead of replacing what is there.
std::string saveLogs(const std::string& folder, const std::string& pageText, const Json& pageMeta,
                     ShellPort& shell);

}  // namespace lumeno
