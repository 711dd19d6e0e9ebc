#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "process/termination.h"

namespace vowelstart {
namespace {

// A signal handler can reach nothing but these: the only state of the
// program outside its objects. The watch sets them before it installs its
// handlers and clears them after it has put the old ones back.
volatile std::sig_atomic_t gCaughtSignal = 0;
int gWakeUpDescriptor = -1;  // write end of the watch's self-pipe

constexpr std::array<int, 3> kTerminationSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onTerminationSignal(int signal) {
  const int savedErrno = errno;
  if (gCaughtSignal == 0) gCaughtSignal = signal;
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(gWakeUpDescriptor, &byte, 1);
  errno = savedErrno;
}

}  // namespace

struct TerminationWatch::SavedActions {
  std::array<struct sigaction, kTerminationSignals.size()> actions{};
  std::array<bool, kTerminationSignals.size()> installed{};
};

TerminationWatch::TerminationWatch() : saved_(std::make_unique<SavedActions>()) {
  assert(gWakeUpDescriptor < 0 && "one TerminationWatch at a time");
  int fds[2];
  // Without a pipe, a signal is still recorded; waits then learn of it late.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    readEnd_ = fds[0];
    writeEnd_ = fds[1];
  }
  gCaughtSignal = 0;
  gWakeUpDescriptor = writeEnd_;
  for (std::size_t i = 0; i < kTerminationSignals.size(); ++i) {
    struct sigaction current {};
    if (::sigaction(kTerminationSignals[i], nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // the caller's choice stands
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(kTerminationSignals[i], &action, &saved_->actions[i]) == 0)
      saved_->installed[i] = true;
  }
}

TerminationWatch::~TerminationWatch() {
  for (std::size_t i = kTerminationSignals.size(); i-- > 0;) {
    if (saved_->installed[i]) ::sigaction(kTerminationSignals[i], &saved_->actions[i], nullptr);
  }
  gWakeUpDescriptor = -1;
  if (readEnd_ >= 0) ::close(readEnd_);
  if (writeEnd_ >= 0) ::close(writeEnd_);
}

int TerminationWatch::signal() const { return gCaughtSignal; }

int TerminationWatch::descriptor() const { return readEnd_; }

void endBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);  // not reached: the default action ends the process
}

}  // namespace vowelstart
