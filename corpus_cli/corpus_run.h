// The one run of vowelstart-corpus: options, corpus, workers, table,
// TextGrid copies, progress, summary and exit status.
#pragma once

namespace vowelstart {

// The whole program on the process's argument vector; returns the exit
// status (0 every vowel measured, 1 some not or an output failed, 2 an
// unusable command line), or ends the process by a termination signal that
// stopped the work. With outputWasClosed, a table on standard output can
// reach nobody, and the run fails as a failed write would.
int runVowelStartCorpus(int argc, char** argv, bool outputWasClosed = false);

}  // namespace vowelstart
