// Running the external feature chain:
//   wavdump -1 -f WAV | frame -l L -p P | window -l L -n 1 |
//   mfcc -l L -f 44 -m M -n M -c 15 -w 0 > featurePath
// The platform files (tool_chain_posix.cpp, tool_chain_windows.cpp) start the
// stages and create the feature file; everything else here is shared.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/settings.h"

namespace vowelstart {

struct ToolStage {
  std::string name;                    // "wavdump", "frame", ...
  std::string path;                    // toolDir + separator + name
  std::vector<std::string> arguments;  // without the program itself
};

// The four stages in pipeline order, with the settings' values in decimal.
std::vector<ToolStage> buildToolChain(const std::string& wavFile, const Settings& settings);

// The run's own feature file: created exclusively, under a name unique to the
// run in the current directory, readable by its owner only, and removed when
// the object goes, on every path out of the run.
class FeatureFile {
 public:
  static FeatureFile create();  // throws RunFailure
  FeatureFile(FeatureFile&& other) noexcept;
  FeatureFile& operator=(FeatureFile&&) = delete;
  FeatureFile(const FeatureFile&) = delete;
  FeatureFile& operator=(const FeatureFile&) = delete;
  ~FeatureFile();

  const std::string& path() const { return path_; }
  // The descriptor of the open file, which the last stage writes to (POSIX);
  // -1 on Windows, where cmd.exe opens the file by its name.
  long long nativeHandle() const { return handle_; }
  // Closes and deletes the file now; a later call does nothing.
  void remove();

 private:
  FeatureFile(std::string path, long long handle) : path_(std::move(path)), handle_(handle) {}
  std::string path_;
  long long handle_;
};

// How one stage ended, as far as the platform can tell.
struct StageOutcome {
  std::optional<std::string> startError;  // the stage could not be started
  int exitStatus = 0;                     // when it exited
  int signal = 0;                         // when a signal ended it
  std::string firstErrorLine;             // first line it wrote to stderr
  // Where a stage's own status cannot be learnt (on Windows the chain runs
  // through cmd.exe), text on its stderr is what shows that it failed.
  bool complained = false;
};

// The diagnostic for a chain that did not work, or nothing when every stage
// ended well. A stage that merely died of a broken pipe, because a later one
// stopped reading, is blamed only when nothing else failed.
std::optional<std::string> describeChainFailure(const std::vector<ToolStage>& stages,
                                                const std::vector<StageOutcome>& outcomes);

// Runs the stages joined by pipes, the first reading the null device, the
// last writing into featureFile; waits for all of them. Platform-specific.
std::vector<StageOutcome> runToolChain(const std::vector<ToolStage>& stages,
                                       const FeatureFile& featureFile);

// Runs the chain for wavFile into featureFile; throws RunFailure with a
// "makeMFCC(): ..." line when a stage could not start or failed.
void makeMFCC(const std::string& wavFile, const FeatureFile& featureFile,
              const Settings& settings);

}  // namespace vowelstart
