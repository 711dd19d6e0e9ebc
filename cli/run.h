// The one run of a process: options, features, searches, results.
#pragma once

namespace vowelstart {

// Writes "-1" (no line end) to standard output and ends the process with
// status 1. Every failure of a run ends here.
[[noreturn]] void failExit();

// The whole program on the process's argument vector; returns the exit
// status of a complete run (0) and never returns after a failure.
int runVowelStart(int argc, char** argv);

}  // namespace vowelstart
