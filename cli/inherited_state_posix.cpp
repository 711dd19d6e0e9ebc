#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/inherited_state.h"
#include "cli/run.h"

namespace vowelstart {

InheritedState repairInheritedState() {
  InheritedState state;
  // In ascending order, so each open takes the lowest free number: the one
  // that was closed.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
      std::fprintf(stderr, "vowelstart: cannot open /dev/null: %s\n", std::strerror(errno));
      failExit();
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
