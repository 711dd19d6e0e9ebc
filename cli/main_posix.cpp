/*
 * Repairs the inherited state before the run starts, and ends the program there if that reports a
 * problem.
 */
#include <cstdio>

#include "cli/run.h"
#include "process/inherited_state.h"

int main(int argc, char** argv) {
  const vowelstart::InheritedState inherited = vowelstart::repairInheritedState();
  if (inherited.problem) {
    std::fprintf(stderr, "vowelstart: %s\n", inherited.problem->c_str());
    vowelstart::failExit();
  }
  return vowelstart::runVowelStart(argc, argv, inherited.outputWasClosed);
}
