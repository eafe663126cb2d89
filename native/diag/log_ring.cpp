/*
 * Keeps recent log lines in a bounded queue and renders them as text. goLogPush formats a message
 * and pushes it to the process-wide ring, and goLogText reads that ring back. One mutex per ring
 * lets threads push and read at the same time.
 */
#include "diag/log_ring.h"

#include <cstdarg>
#include <ctime>

#include "common/strfmt.h"

namespace lumeno {

void LogRing::push(const char* level, std::string msg) {
  std::lock_guard lock(mu_);
  // The time is taken under the lock, so no other push can slip in between stamp and insertion.
  entries_.push_back({std::chrono::system_clock::now(), level, std::move(msg)});
  while (entries_.size() > capacity_) entries_.pop_front();
}

std::string LogRing::text() const {
  std::lock_guard lock(mu_);
  std::string out;
  for (const auto& entry : entries_) out += logEntryText(entry);
  return out;
}

std::size_t LogRing::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

std::string logEntryText(const LogEntry& entry) {
  using namespace std::chrono;
  std::time_t secs = system_clock::to_time_t(entry.ts);
  // Keeps the part below one second: 1740834309123 ms gives 123, printed after the seconds.
  auto millis = duration_cast<milliseconds>(entry.ts.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&secs, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // The message is appended rather than formatted, so percent signs in it stay as they are.
  return strfmt("[%s.%03d] %s | ", stamp, static_cast<int>(millis), entry.level.c_str()) +
         entry.msg + "\n";
}

LogRing& logRing() {
  static LogRing ring;
  return ring;
}

void goLogPush(const char* level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string msg = vstrfmt(format, args);
  va_end(args);
  logRing().push(level, std::move(msg));
}

std::string goLogText() { return logRing().text(); }

}  // namespace lumeno
