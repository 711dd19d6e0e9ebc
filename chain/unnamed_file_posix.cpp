/*
 * Creates files that live only as long as a descriptor is open on them, asking the system for a
 * nameless one first and otherwise unlinking a named one.
 */
#include "chain/unnamed_file_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vowelstart {

int createUnnamedFile(const std::string& folder) {
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) return fd;
  // Only a file system (or kernel) without unnamed files takes the other way.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
  return createUnlinkedFile(folder);
}

int createUnlinkedFile(const std::string& folder) {
  // A signal that ended the program between creating and unlinking would leave the file behind.
  sigset_t termination;
  sigemptyset(&termination);
  sigaddset(&termination, SIGINT);
  sigaddset(&termination, SIGTERM);
  sigaddset(&termination, SIGHUP);
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &termination, &previous);

  // mkostemp writes the chosen name over the X's, and unlink needs that name.
  std::string path = folder + "/vowelstart-XXXXXX";
  int fd = ::mkostemp(path.data(), O_CLOEXEC);  // mode 0600, created exclusively
  if (fd >= 0 && ::unlink(path.c_str()) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    fd = -1;
  }

  // Restoring the mask may change errno, which the caller reads on failure.
  const int error = errno;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return fd;
}

}  // namespace vowelstart
