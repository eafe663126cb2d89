#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "common/method_table.h"
#include "dispatch/argument_limits.h"
#include "dispatch/worker_pool.h"

namespace lumeno {

// The answer to a call that arrives while the application closes, and to calls still queued
// when it started closing.
inline constexpr const char* kClosingText = "the application is closing";

struct DispatcherOptions {
  std::size_t quickThreads = 4;
  std::size_t waitingThreads = 32;
  ArgumentLimits limits;
  // Told about exceptions other than MethodError: they still reject the call with their
  // text, but they are faults of ours and belong in the log.
  std::function<void(const std::string& line)> fault;
};

// Runs the page's calls on bounded worker lanes (the method's Lane decides which) and hands
// each outcome to the caller's completion: ok with the result's JSON text, or not ok with the
// text the page's promise rejects with.
class Dispatcher {
 public:
  using Done = std::function<void(bool ok, std::string payload)>;

  Dispatcher(const MethodTable& methods, DispatcherOptions options = {});
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Never waits for the call; `done` runs once, on a worker, or at once on this thread for a
  // call refused before it could be queued.
  void call(std::string method, std::string argsJson, Done done);

  const MethodTable& methods() const { return methods_; }

  // Refuses new and queued calls and runs the table's close hooks; running calls go on.
  void close();
  // Closes, then waits until every running call has ended.
  void join();

 private:
  void run(const std::string& name, const BoundMethod& method, const std::string& argsJson,
           const Done& done) const;

  const MethodTable& methods_;
  const DispatcherOptions options_;
  WorkerPool quick_;
  WorkerPool waiting_;
  std::atomic<bool> closing_{false};
};

}  // namespace lumeno
