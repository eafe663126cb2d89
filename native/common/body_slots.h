#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace lumeno {

// Large answers wait here until the page reads them once as raw bytes over the app's own
// scheme: base64 inside a JSON string costs the page 4-8x the time of its own XHR and, above
// ~384 MiB, exceeds the engine's string limit and kills the renderer. A slot is freed when it
// is read, when the page goes away, or when nobody read it in time, so no large body
// outlives the call that fetched it. Safe for concurrent use.
class BodySlots {
 public:
  using Clock = std::chrono::steady_clock;

  explicit BodySlots(std::chrono::milliseconds timeToLive = std::chrono::seconds(30));
  ~BodySlots();
  BodySlots(const BodySlots&) = delete;
  BodySlots& operator=(const BodySlots&) = delete;

  // Keeps the body and returns the slot's id: 32 hex digits from the cryptographic source,
  // so another reader cannot guess it.
  std::string put(std::string body);
  // The body, once; nullopt for an unknown, already read or expired id.
  std::optional<std::string> take(std::string_view id);
  // The page went away (reload, crash): nobody will read what waits.
  void clear();

  struct Stats {
    std::size_t count = 0;
    std::size_t bytes = 0;
  };
  Stats stats() const;

 private:
  struct Slot {
    std::string body;
    Clock::time_point deadline;
  };
  void sweep();

  const std::chrono::milliseconds timeToLive_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::map<std::string, Slot, std::less<>> slots_;
  std::size_t bytes_ = 0;
  bool stopping_ = false;
  std::thread sweeper_;
};

// The process-wide slots shared by the HTTP methods and the shell's scheme handler.
BodySlots& bodySlots();

}  // namespace lumeno
