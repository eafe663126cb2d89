/*
 * Runs posted tasks on threads that post starts on demand and that loop in work until the pool
 * closes. One mutex guards the queue, the idle count and the closed flag; the task callbacks are
 * called outside it, so a callback may itself call post.
 */
#include "dispatch/worker_pool.h"

#include <utility>

namespace lumeno {

WorkerPool::WorkerPool(std::size_t maxThreads) : maxThreads_(maxThreads == 0 ? 1 : maxThreads) {}

WorkerPool::~WorkerPool() { join(); }

void WorkerPool::post(Task task) {
  {
    std::lock_guard lock(mu_);
    if (!closed_) {
      queue_.push_back(std::move(task));
      // Weighs queued tasks against waiting threads: with one idle and two queued, 2 > 1 starts
      // another thread, even if the idle one has not woken yet.
      if (queue_.size() > idle_ && threads_.size() < maxThreads_) {
        threads_.emplace_back([this] { work(); });
      } else {
        wake_.notify_one();
      }
      return;
    }
  }
  task.refuse();
}

void WorkerPool::close() {
  std::deque<Task> refused;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    refused.swap(queue_);
  }
  wake_.notify_all();
  for (Task& task : refused) task.refuse();
}

void WorkerPool::join() {
  close();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

void WorkerPool::work() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mu_);
      ++idle_;
      wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task.run();
  }
}

}  // namespace lumeno
