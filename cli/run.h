// The one run of a process: options, features, searches, results.
#pragma once

namespace vowelstart {

// Writes "-1" (no line end) to standard output and ends the process with
// status 1. Every failure of a run ends here, but for a failed write of the
// results, after which nothing more is written there.
[[noreturn]] void failExit();

// The whole program on the process's argument vector; returns the exit
// status of a complete run (0) and never returns after a failure. With
// outputWasClosed the results can reach nobody, and the run fails as a
// failed write would.
int runVowelStart(int argc, char** argv, bool outputWasClosed = false);

}  // namespace vowelstart
