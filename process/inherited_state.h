// What a caller may hand a new process that would break a run, put right at
// start-up, before anything is opened (POSIX):
//  - a closed standard descriptor (0, 1 or 2) is opened on /dev/null, so that
//    no file or pipe of ours ever takes its place;
//  - an ignored SIGCHLD gets its default action back, as the stages would
//    otherwise be reaped unseen and their ends lost.
#pragma once

#include <optional>
#include <string>

namespace vowelstart {

struct InheritedState {
  // Standard output was closed: the results can reach nobody.
  bool outputWasClosed = false;
  // Why a closed descriptor could not be put right; the run cannot go on.
  std::optional<std::string> problem;
};

InheritedState repairInheritedState();

}  // namespace vowelstart
