/*
 * Describes the four stages to run and, once they have ended, picks the one stage to blame and
 * words the diagnostic. The platform's code fills one StageEnd per stage, in the same order as the
 * stages, and the choice relies on that shared index.
 */
#include "chain/tool_chain.h"

#include "chain/chain_platform.h"
#include "recipe/recipe.h"

namespace vowelstart {
namespace {

constexpr std::size_t kMaxErrorLineLength = 400;

bool failed(const StageEnd& end) {
  return end.startError || end.waitError || end.exitStatus != 0 || end.signal != 0 ||
         end.complained;
}

// Start and wait errors come first because the status fields mean nothing then. A signal outranks
// an exit status, and a stage with status 0 that only complained is said to have "failed", since
// "exited with status 0" would mislead.
std::string describeStage(const ToolStage& stage, const StageEnd& end) {
  if (end.startError) return "cannot start " + stage.path + ": " + *end.startError;
  if (end.waitError) return "cannot wait for " + stage.path + ": " + *end.waitError;
  std::string line = stage.path;
  if (end.signal != 0) {
    line += " was killed by signal " + std::to_string(end.signal);
    if (!end.signalName.empty()) line += " (" + end.signalName + ")";
  } else if (end.exitStatus != 0 || !end.complained) {
    line += " exited with status " + std::to_string(end.exitStatus);
  } else {
    line += " failed";
  }
  if (!end.firstErrorLine.empty()) line += ": " + end.firstErrorLine;
  return line;
}

}  // namespace

std::vector<ToolStage> buildToolChain(const std::string& wavFile, const FeatureParams& params,
                                      const std::string& toolDir) {
  FeatureRecipe recipe = featureRecipe(wavFile, params);
  // Moves the arguments out of the local recipe, so each list can be used for one stage only.
  const auto stage = [&](const char* name, std::vector<std::string>& arguments) {
    return ToolStage{name, toolDir + kToolPathSeparator + name, std::move(arguments)};
  };
  return {stage("wavdump", recipe.wavdump), stage("frame", recipe.frame),
          stage("window", recipe.window), stage("mfcc", recipe.mfcc)};
}

RunFailure makeMFCCFailure(const std::string& what) { return RunFailure("makeMFCC(): " + what); }

void ErrorLineCollector::add(const char* data, std::size_t size) {
  // Set even for bare line breaks, which leave the kept line empty.
  if (size > 0) wroteAnything_ = true;
  for (std::size_t i = 0; i < size && !complete_; ++i) {
    if (data[i] == '\n' || data[i] == '\r') {
      // Line breaks before any text are skipped: "\r\nbad\r\n" gives "bad". Text may arrive in
      // pieces, so the line goes on growing across calls until a break ends it.
      complete_ = !line_.empty();
    } else if (line_.size() < kMaxErrorLineLength) {
      line_ += data[i];
    }
  }
}

std::optional<std::string> describeChainFailure(const std::vector<ToolStage>& stages,
                                                const std::vector<StageEnd>& ends) {
  // A stage that could not start, or that failed on its own, is the cause;
  // the first such in pipeline order, since later stages then see no input.
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (failed(ends[i]) && !ends[i].brokenPipe)
      return makeMFCCFailure(describeStage(stages[i], ends[i])).what();
  }
  // Only broken pipes: the reader that went away is nearest the last of them.
  for (std::size_t i = ends.size(); i-- > 0;) {
    // If frame and window both died of broken pipes and mfcc ended well, window is named.
    if (failed(ends[i])) return makeMFCCFailure(describeStage(stages[i], ends[i])).what();
  }
  return std::nullopt;
}

}  // namespace vowelstart
