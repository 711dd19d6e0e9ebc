#include "corpus_cli/worker_pool.h"

#include <chrono>
#include <new>

namespace vowelstart {

WorkerPool::WorkerPool(unsigned workers, std::size_t jobs, const TerminationWatch& watch)
    : workers_(workers), watch_(watch), ended_(jobs, false) {}

WorkerPool::~WorkerPool() { stopAndJoin(); }

void WorkerPool::start(Job job) {
  job_ = std::move(job);
  for (unsigned worker = 0; worker < workers_; ++worker)
    threads_.emplace_back([this, worker] { work(worker); });
}

void WorkerPool::runParts(std::vector<Part> parts, unsigned caller) {
  Group group;
  group.left = parts.size();
  {
    std::lock_guard lock(mutex_);
    for (Part& part : parts) queue_.push_back({std::move(part), &group});
  }
  changed_.notify_all();
  std::unique_lock lock(mutex_);
  while (group.left > 0) {
    // The caller works too, on any waiting part: never idle while a part of
    // its own might wait behind someone else's.
    if (!queue_.empty()) {
      runOneLocked(lock, caller);
    } else {
      changed_.wait(lock);
    }
  }
  if (group.error) std::rethrow_exception(group.error);
}

bool WorkerPool::waitFor(std::size_t job) {
  std::unique_lock lock(mutex_);
  while (!ended_[job] && !stopped_) {
    // Looks at the watch now and then: a signal stops the work.
    changed_.wait_for(lock, std::chrono::milliseconds(100));
    if (watch_.signal()) stopped_ = true;
  }
  return ended_[job];
}

void WorkerPool::stopAndJoin() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

std::optional<std::string> WorkerPool::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

// Runs the first waiting part, the lock released meanwhile.
void WorkerPool::runOneLocked(std::unique_lock<std::mutex>& lock, unsigned worker) {
  Queued queued = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  std::exception_ptr error;
  try {
    queued.part(worker);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (error && !queued.group->error) queued.group->error = error;
  --queued.group->left;
  changed_.notify_all();
}

// The next job to run, or nothing once there is none; meanwhile the parts
// that others hand out.
std::optional<std::size_t> WorkerPool::nextJob(unsigned worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopped_ || watch_.signal()) return std::nullopt;
    if (!queue_.empty()) {
      runOneLocked(lock, worker);
      continue;
    }
    if (next_ < ended_.size()) return next_++;
    // Nothing to start: stay for the parts of jobs still running.
    if (endedCount_ == ended_.size()) return std::nullopt;
    changed_.wait_for(lock, std::chrono::milliseconds(100));
  }
}

void WorkerPool::work(unsigned worker) {
  try {
    while (const std::optional<std::size_t> job = nextJob(worker)) {
      job_(*job, worker);
      std::lock_guard lock(mutex_);
      ended_[*job] = true;
      ++endedCount_;
      changed_.notify_all();
    }
  } catch (const Interrupted&) {
    // The watch has the signal; whoever waits sees it.
  } catch (const std::bad_alloc&) {
    fail("out of memory");
  } catch (const std::exception& error) {
    fail(error.what());
  }
}

void WorkerPool::fail(const std::string& message) {
  std::lock_guard lock(mutex_);
  if (!failure_) failure_ = message;
  stopped_ = true;
  changed_.notify_all();
}

}  // namespace vowelstart
