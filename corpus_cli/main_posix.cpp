/*
 * Repairs the state inherited from the parent process before the run starts, and returns 1 if that
 * reports a problem.
 */
#include <cstdio>

#include "corpus_cli/corpus_run.h"
#include "process/inherited_state.h"

int main(int argc, char** argv) {
  const vowelstart::InheritedState inherited = vowelstart::repairInheritedState();
  if (inherited.problem) {
    std::fprintf(stderr, "vowelstart-corpus: %s\n", inherited.problem->c_str());
    return 1;
  }
  return vowelstart::runVowelStartCorpus(argc, argv, inherited.outputWasClosed);
}
