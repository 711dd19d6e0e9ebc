/*
 * Answers from the process's affinity mask and the C runtime what the program asks of Windows.
 */
#include <windows.h>

#include <io.h>

#include <thread>

#include "corpus_cli/platform.h"

namespace vowelstart {

unsigned usableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    // Each step clears the lowest set bit: binary 1011 takes three steps.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace vowelstart
