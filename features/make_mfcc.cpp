#include "features/make_mfcc.h"

#include <csignal>
#include <cstring>
#include <utility>

#include "common/run_failure.h"

namespace vowelstart {
namespace {

#ifdef _WIN32
constexpr char kPathSeparator[] = "\\";
#else
constexpr char kPathSeparator[] = "/";
#endif

#ifdef SIGPIPE
constexpr int kBrokenPipeSignal = SIGPIPE;
#else
constexpr int kBrokenPipeSignal = -1;
#endif

bool failed(const StageOutcome& outcome) {
  return outcome.startError || outcome.exitStatus != 0 || outcome.signal != 0 ||
         outcome.complained;
}

std::string describeStage(const ToolStage& stage, const StageOutcome& outcome) {
  std::string line = "makeMFCC(): ";
  if (outcome.startError) return line + "cannot start " + stage.path + ": " + *outcome.startError;
  line += stage.path;
  if (outcome.signal != 0) {
    line += " was killed by signal " + std::to_string(outcome.signal);
#ifndef _WIN32
    if (const char* name = strsignal(outcome.signal)) line += std::string(" (") + name + ")";
#endif
  } else if (outcome.exitStatus != 0 || !outcome.complained) {
    line += " exited with status " + std::to_string(outcome.exitStatus);
  } else {
    line += " failed";
  }
  if (!outcome.firstErrorLine.empty()) line += ": " + outcome.firstErrorLine;
  return line;
}

}  // namespace

FeatureFile::FeatureFile(FeatureFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {
  other.path_.clear();
}

// Removing is the platform's; see tool_chain_*.cpp.
FeatureFile::~FeatureFile() { remove(); }

std::vector<ToolStage> buildToolChain(const std::string& wavFile, const Settings& settings) {
  const auto toolPath = [&](const char* name) {
    return settings.toolDir + kPathSeparator + name;
  };
  const std::string length = std::to_string(settings.frameLength);
  const std::string period = std::to_string(settings.framePeriod);
  const std::string dim = std::to_string(settings.mfccDim);
  return {
      {"wavdump", toolPath("wavdump"), {"-1", "-f", wavFile}},
      {"frame", toolPath("frame"), {"-l", length, "-p", period}},
      {"window", toolPath("window"), {"-l", length, "-n", "1"}},
      {"mfcc", toolPath("mfcc"),
       {"-l", length, "-f", "44", "-m", dim, "-n", dim, "-c", "15", "-w", "0"}},
  };
}

std::optional<std::string> describeChainFailure(const std::vector<ToolStage>& stages,
                                                const std::vector<StageOutcome>& outcomes) {
  // A stage that could not start, or that failed on its own, is the cause;
  // the first such in pipeline order, since later stages then see no input.
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (failed(outcomes[i]) && outcomes[i].signal != kBrokenPipeSignal)
      return describeStage(stages[i], outcomes[i]);
  }
  // Only broken pipes: the reader that went away is nearest the last of them.
  for (std::size_t i = outcomes.size(); i-- > 0;) {
    if (failed(outcomes[i])) return describeStage(stages[i], outcomes[i]);
  }
  return std::nullopt;
}

void makeMFCC(const std::string& wavFile, const FeatureFile& featureFile,
              const Settings& settings) {
  const std::vector<ToolStage> stages = buildToolChain(wavFile, settings);
  if (auto failure = describeChainFailure(stages, runToolChain(stages, featureFile)))
    throw RunFailure(*failure);
}

}  // namespace vowelstart
