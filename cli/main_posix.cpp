#include "cli/inherited_state.h"
#include "cli/run.h"

int main(int argc, char** argv) {
  const vowelstart::InheritedState inherited = vowelstart::repairInheritedState();
  return vowelstart::runVowelStart(argc, argv, inherited.outputWasClosed);
}
