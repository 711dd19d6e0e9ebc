/*
 * Counts the processors in this process's affinity mask, or the hardware threads where the mask
 * cannot be had, and tells whether standard error is a terminal.
 */
#include <sched.h>
#include <unistd.h>

#include <thread>

#include "corpus_cli/platform.h"

namespace vowelstart {

unsigned usableProcessors() {
#ifdef CPU_COUNT
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace vowelstart
