// The external feature chain, wavdump | frame | window | mfcc > feature file
// (recipe/recipe.h has their arguments): its stages, how each one ended, and which of them a
// failure is blamed on. Starting the stages is the platform's (chain_platform.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/run_failure.h"
#include "core/parameters.h"

namespace vowelstart {

struct ToolStage {
  std::string name;                    // "wavdump", "frame", ...
  std::string path;                    // toolDir + separator + name
  std::vector<std::string> arguments;  // without the program itself
};

// The four stages in pipeline order, run from toolDir with the recipe's
// arguments (recipe/recipe.h).
std::vector<ToolStage> buildToolChain(const std::string& wavFile, const FeatureParams& params,
                                      const std::string& toolDir);

// A failure of the chain, as its documented diagnostic: "makeMFCC(): what".
RunFailure makeMFCCFailure(const std::string& what);

// How one stage ended, as far as the platform can tell.
struct StageEnd {
  std::optional<std::string> startError;  // it could not be started
  std::optional<std::string> waitError;   // it started, but how it ended is unknown
  int exitStatus = 0;                     // when it exited
  int signal = 0;                         // when a signal ended it
  std::string signalName;                 // the platform's name for it, if any
  bool brokenPipe = false;                // the signal said its reader had gone
  std::string firstErrorLine;             // first line it wrote to stderr
  // Where a stage's own status cannot be learnt (on Windows the chain runs
  // through cmd.exe), text on its stderr is what shows that it failed.
  bool complained = false;
};

// Keeps the first non-empty line a stage writes to stderr, cut at 400
// characters, and whether it wrote anything; the rest is dropped, so a
// talkative tool cannot fill our memory.
class ErrorLineCollector {
 public:
  void add(const char* data, std::size_t size);
  const std::string& line() const { return line_; }
  bool wroteAnything() const { return wroteAnything_; }
  bool lineComplete() const { return complete_; }

 private:
  std::string line_;
  bool complete_ = false;
  bool wroteAnything_ = false;
};

// The diagnostic for a chain that did not work, or nothing when every stage
// ended well. A stage that merely died of a broken pipe, because a later one
// stopped reading, is blamed only when nothing else failed.
std::optional<std::string> describeChainFailure(const std::vector<ToolStage>& stages,
                                                const std::vector<StageEnd>& ends);

}  // namespace vowelstart
