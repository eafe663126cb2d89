#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumeno {

// At most `maxThreads` threads fed from one queue. Threads start as work arrives (an idle
// application keeps none) and stay until the pool is joined.
class WorkerPool {
 public:
  struct Task {
    std::function<void()> run;
    // Called instead of run when the pool closes before the task started.
    std::function<void()> refuse;
  };

  explicit WorkerPool(std::size_t maxThreads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Refuses the task at once when the pool is closed.
  void post(Task task);
  // Takes no more tasks and refuses the queued ones; running tasks go on.
  void close();
  // Closes, then waits for the running tasks to end.
  void join();

 private:
  void work();

  const std::size_t maxThreads_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool closed_ = false;
};

}  // namespace lumeno
