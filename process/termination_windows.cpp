// Windows has no termination signals to catch: a console's Ctrl+C ends the
// program, and the chain's tools, held in a kill-on-close job, end with it.
#include <cstdlib>

#include "process/termination.h"

namespace vowelstart {

struct TerminationWatch::SavedActions {};

TerminationWatch::TerminationWatch() = default;
TerminationWatch::~TerminationWatch() = default;
int TerminationWatch::signal() const { return 0; }
int TerminationWatch::descriptor() const { return -1; }

void endBySignal(int signal) { std::_Exit(128 + signal); }

}  // namespace vowelstart
