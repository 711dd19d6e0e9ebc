// The four tools together on examples/vowels.wav, with the arguments the
// program's recipe gives them at its defaults. Our frame/window/mfcc must give SPTK 3.9's
// bytes for every coefficient but the last of each frame: SPTK's mfcc writes a
// value there that no formula of its own produces, ours writes 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "recipe/recipe.h"

namespace {

namespace fs = std::filesystem;
using vowelstart::test_support::ProcessRun;
using vowelstart::test_support::readFile;
using vowelstart::test_support::runProcess;
using vowelstart::test_support::ScratchDir;

const fs::path kOurTools = TOOLS_BIN_DIR;
const fs::path kSptkTools = SPTK_BIN_DIR;
const fs::path kExample = EXAMPLE_WAV;

// The program's defaults for -l, -p and -m.
const vowelstart::FeatureParams kProgramDefaults;
const auto kCoefficients = static_cast<std::size_t>(kProgramDefaults.mfccDim);

// Runs wavdump | frame | window | mfcc stage by stage through files, so a
// failing stage is named, and returns the feature bytes.
std::string runChain(const fs::path& dspTools, const fs::path& work) {
  const vowelstart::FeatureRecipe recipe =
      vowelstart::featureRecipe(kExample.string(), kProgramDefaults);
  struct Stage {
    fs::path program;
    std::vector<std::string> args;
  };
  const std::vector<Stage> stages = {
      {kOurTools / "wavdump", recipe.wavdump},
      {dspTools / "frame", recipe.frame},
      {dspTools / "window", recipe.window},
      {dspTools / "mfcc", recipe.mfcc},
  };
  fs::path input = "/dev/null";
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const fs::path output = work / ("stage" + std::to_string(i));
    const ProcessRun run =
        runProcess(stages[i].program, stages[i].args, {.input = input, .output = output});
    EXPECT_EQ(run.status, 0) << stages[i].program.string() << ": " << run.err;
    input = output;
  }
  return readFile(input);
}

bool sptkPresent() {
  for (const char* tool : {"frame", "window", "mfcc"})
    if (!fs::exists(kSptkTools / tool)) return false;
  return true;
}

TEST(SptkChain, MatchesSptkByteForByteButTheLastCoefficient) {
  if (!sptkPresent()) {
    if (std::getenv("CI") != nullptr) FAIL() << "SPTK 3.9 not found in " << kSptkTools;
    GTEST_SKIP() << "SPTK 3.9 not found in " << kSptkTools;
  }
  for (const char* tool : {"frame", "window", "mfcc"})
    ASSERT_TRUE(fs::exists(kOurTools / tool)) << "our " << tool << " is not built";

  const ScratchDir oursDir;
  const ScratchDir sptkDir;
  const std::string ours = runChain(kOurTools, oursDir.path());
  const std::string sptk = runChain(kSptkTools, sptkDir.path());

  const std::size_t kFrameBytes = kCoefficients * sizeof(float);
  ASSERT_GT(sptk.size(), 0u);
  ASSERT_EQ(sptk.size() % kFrameBytes, 0u);
  ASSERT_EQ(ours.size(), sptk.size());
  const std::size_t kComparedBytes = (kCoefficients - 1) * sizeof(float);
  for (std::size_t offset = 0; offset < ours.size(); offset += kFrameBytes) {
    const std::size_t frame = offset / kFrameBytes;
    ASSERT_EQ(ours.compare(offset, kComparedBytes, sptk, offset, kComparedBytes), 0)
        << "frame " << frame << " differs";
    float last = 0;
    std::memcpy(&last, ours.data() + offset + kComparedBytes, sizeof last);
    ASSERT_EQ(last, 0.0f) << "frame " << frame;
  }
}

// The vowels of "ah", "ma", "see" and "too" (see examples/README.md).
const std::vector<double> kVowelCentres = {0.29, 0.83, 1.76, 2.70};

TEST(ProgramChain, FindsAStartShortlyBeforeEachVowelCentre) {
  for (const char* tool : {"wavdump", "frame", "window", "mfcc"})
    ASSERT_TRUE(fs::exists(kOurTools / tool)) << "our " << tool << " is not built";
  std::vector<std::string> args = {"-d", kOurTools.string(), fs::absolute(kExample).string()};
  for (const double point : kVowelCentres) args.push_back(std::to_string(point));

  const ScratchDir work;
  const ProcessRun run = runProcess(VOWELSTART_PATH, args, {.workDir = work.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  std::istringstream lines(run.out);
  std::string line;
  for (const double point : kVowelCentres) {
    ASSERT_TRUE(std::getline(lines, line)) << "no line for " << point << " in:\n" << run.out;
    char* end = nullptr;
    const double start = std::strtod(line.c_str(), &end);
    ASSERT_TRUE(end != line.c_str() && *end == '\0') << "not a number: " << line;
    EXPECT_LE(start, point);
    EXPECT_GE(start, point - 0.5);
  }
  EXPECT_FALSE(std::getline(lines, line)) << "extra output: " << line;
}

}  // namespace
