#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "process/inherited_state.h"

namespace vowelstart {

InheritedState repairInheritedState() {
  InheritedState state;
  // In ascending order, so each open takes the lowest free number: the one
  // that was closed.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
      state.problem = std::string("cannot open /dev/null: ") + std::strerror(errno);
      return state;
    }
    if (fd == STDOUT_FILENO) state.outputWasClosed = true;
  }
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(SIGCHLD, &defaultAction, nullptr);
  return state;
}

}  // namespace vowelstart
