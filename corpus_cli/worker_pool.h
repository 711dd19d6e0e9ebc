// Numbered jobs run on threads of their own, their ends awaited in order;
// and the parts of one long job, which any free worker takes up. The pool
// only schedules: what a job does, and what each worker keeps (its scratch),
// is the caller's, found by the worker's number.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process/termination.h"

namespace vowelstart {

class WorkerPool {
 public:
  // Job `job` run by worker `worker` (0 .. workers - 1).
  using Job = std::function<void(std::size_t job, unsigned worker)>;
  using Part = std::function<void(unsigned worker)>;

  // Nothing runs before start. A termination signal caught by `watch` stops
  // the work: no job starts after it.
  WorkerPool(unsigned workers, std::size_t jobs, const TerminationWatch& watch);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void start(Job job);
  unsigned workers() const { return workers_; }

  // Runs every part, on the calling worker and on workers that are free,
  // and returns when all have run; rethrows the first exception a part threw.
  void runParts(std::vector<Part> parts, unsigned caller);

  // Whether job `job` ended; false when the work stopped first (a signal,
  // or a job's failure).
  bool waitFor(std::size_t job);

  void stopAndJoin();

  // The first failure of a job (out of memory, say): it stopped the work.
  std::optional<std::string> failure();

 private:
  struct Group {
    std::size_t left = 0;
    std::exception_ptr error;
  };
  struct Queued {
    Part part;
    Group* group;
  };

  void work(unsigned worker);
  std::optional<std::size_t> nextJob(unsigned worker);
  void runOneLocked(std::unique_lock<std::mutex>& lock, unsigned worker);
  void fail(const std::string& message);

  const unsigned workers_;
  const TerminationWatch& watch_;
  Job job_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> ended_;
  std::size_t next_ = 0;
  std::size_t endedCount_ = 0;
  std::deque<Queued> queue_;
  bool stopped_ = false;
  std::optional<std::string> failure_;
  std::vector<std::thread> threads_;
};

}  // namespace vowelstart
