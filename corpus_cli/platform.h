// What vowelstart-corpus asks of its platform.
#pragma once

namespace vowelstart {

// The processors this process may run on (its affinity, where the platform
// has one); at least 1.
unsigned usableProcessors();

// Whether standard error is a terminal, where a progress line belongs.
bool standardErrorIsTerminal();

}  // namespace vowelstart
