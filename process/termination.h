// Termination signals (SIGINT, SIGTERM, SIGHUP) for a program that must stop
// its work and end by the signal it got, as a shell or `timeout` expects.
// A front end keeps a TerminationWatch while work that it must be able to
// stop runs; the work asks it whether to stop (and on POSIX polls its
// descriptor), stops, and reports Interrupted; only the front end ends the
// process, with endBySignal.
//
// POSIX: a signal that the caller left ignored stays ignored. Windows: there
// is nothing to watch; the chain's tools end with the program however it ends.
#pragma once

#include <exception>
#include <memory>

namespace vowelstart {

class TerminationWatch {
 public:
  // Catches the termination signals until destroyed, which puts back the
  // actions found. One at a time per process.
  TerminationWatch();
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

  // The first termination signal caught, or 0.
  int signal() const;
  // Readable from the first signal caught on, for as long as the watch lives
  // (so that any number of waits wake); -1 where there is none.
  int descriptor() const;

 private:
  struct SavedActions;  // the actions found, put back on destruction
  std::unique_ptr<SavedActions> saved_;
  int readEnd_ = -1;
  int writeEnd_ = -1;
};

// Work that stopped because of a termination signal.
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal) : signal_(signal) {}
  int signal() const { return signal_; }
  const char* what() const noexcept override { return "interrupted"; }

 private:
  int signal_;
};

// For a front end: ends the process by `signal` with its default action.
[[noreturn]] void endBySignal(int signal);

}  // namespace vowelstart
