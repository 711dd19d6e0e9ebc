// Windows: a windowed-subsystem program, so that starting it opens no console
// window. The run works on the process's argument vector as the C runtime
// split it; WinMain's own parameters are not needed.
#include <windows.h>

#include <cstdlib>

#include "cli/run.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return vowelstart::runVowelStart(__argc, __argv);
}
