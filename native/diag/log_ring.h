#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace lumeno {

struct LogEntry {
  std::chrono::system_clock::time_point ts;
  std::string level;
  std::string msg;
};

// The native diagnostic log: the last `capacity` lines, in memory only.
class LogRing {
 public:
  static constexpr std::size_t kCapacity = 10000;

  explicit LogRing(std::size_t capacity = kCapacity) : capacity_(capacity) {}

  void push(const char* level, std::string msg);
  // Every entry in text form, oldest first; empty when the ring is empty.
  std::string text() const;
  std::size_t size() const;

 private:
  std::size_t capacity_;
  mutable std::mutex mu_;
  std::deque<LogEntry> entries_;
};

// "[2025-03-01 14:05:09.123] INFO | message\n" in local time.
std::string logEntryText(const LogEntry& entry);

// The process-wide ring.
LogRing& logRing();

void goLogPush(const char* level, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string goLogText();

}  // namespace lumeno
