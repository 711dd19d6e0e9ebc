#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/run_failure.h"
#include "features/make_mfcc.h"
#include "features/mfcc_frames.h"

namespace vowelstart {
namespace {

namespace fs = std::filesystem;

class ReadMFCCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vowelstart-read-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string fileWithBytes(std::size_t count) {
    const fs::path path = dir_ / "features";
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) out.put(static_cast<char>(i % 251));
    return path.string();
  }

  fs::path dir_;
};

TEST_F(ReadMFCCTest, EmptyFileGivesNoFrames) {
  const MFCCFrames frames = readMFCC(fileWithBytes(0), 30);
  EXPECT_EQ(frames.frameCount, 0);
  EXPECT_TRUE(frames.vectors.empty());
}

TEST_F(ReadMFCCTest, CutsTheFileIntoWholeFramesAndIgnoresTheRest) {
  const std::string path = fileWithBytes(250);  // 2 frames of 120 bytes, 10 left over
  const MFCCFrames frames = readMFCC(path, 30);
  ASSERT_EQ(frames.frameCount, 2);
  ASSERT_EQ(frames.vectors.size(), 2u);
  std::ifstream in(path, std::ios::binary);
  for (const std::vector<float>& row : frames.vectors) {
    ASSERT_EQ(row.size(), 30u);
    std::vector<float> expected(30);
    in.read(reinterpret_cast<char*>(expected.data()), 120);
    EXPECT_EQ(std::memcmp(row.data(), expected.data(), 120), 0);
  }
}

TEST_F(ReadMFCCTest, MissingFileNamesThePath) {
  const std::string path = (dir_ / "absent").string();
  try {
    readMFCC(path, 30);
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "readMFCC(): read open error(" + path + ")");
  }
}

TEST(ReadMFCCFrames, AShortReadIsAReadError) {
  char bytes[100] = {};
  std::FILE* stream = fmemopen(bytes, sizeof bytes, "rb");
  ASSERT_NE(stream, nullptr);
  // The size promised one frame of 30 floats, 120 bytes; only 100 arrive.
  try {
    readMFCCFrames(stream, 1, 30, "./.tmp.mfcc.x");
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "readMFCC(): read error(./.tmp.mfcc.x)");
  }
  std::fclose(stream);
}

TEST(BuildToolChain, PassesSettingsInDecimalAndAlwaysAddsTheSeparator) {
  Settings settings;
  settings.toolDir = "my tools/";
  settings.frameLength = 1000;  // not a power of two: passed on unchanged
  settings.framePeriod = 128;
  settings.mfccDim = 12;
  const std::vector<ToolStage> stages = buildToolChain("a b.wav", settings);
  ASSERT_EQ(stages.size(), 4u);
  using Args = std::vector<std::string>;
  EXPECT_EQ(stages[0].path, "my tools//wavdump");
  EXPECT_EQ(stages[0].arguments, (Args{"-1", "-f", "a b.wav"}));
  EXPECT_EQ(stages[1].path, "my tools//frame");
  EXPECT_EQ(stages[1].arguments, (Args{"-l", "1000", "-p", "128"}));
  EXPECT_EQ(stages[2].path, "my tools//window");
  EXPECT_EQ(stages[2].arguments, (Args{"-l", "1000", "-n", "1"}));
  EXPECT_EQ(stages[3].path, "my tools//mfcc");
  EXPECT_EQ(stages[3].arguments,
            (Args{"-l", "1000", "-f", "44", "-m", "12", "-n", "12", "-c", "15", "-w", "0"}));
}

struct ChainCase {
  const char* name;
  std::vector<StageOutcome> outcomes;
  std::optional<std::string> diagnostic;
};

StageOutcome ok() { return {}; }
StageOutcome exited(int status, std::string line = "") {
  StageOutcome outcome;
  outcome.exitStatus = status;
  outcome.firstErrorLine = std::move(line);
  return outcome;
}
StageOutcome complained(std::string line, int status = 0) {
  StageOutcome outcome = exited(status, std::move(line));
  outcome.complained = true;
  return outcome;
}
StageOutcome killed(int signal) {
  StageOutcome outcome;
  outcome.signal = signal;
  return outcome;
}
StageOutcome notStarted(std::string error) {
  StageOutcome outcome;
  outcome.startError = std::move(error);
  return outcome;
}

class DescribeChainFailureTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(DescribeChainFailureTest, NamesTheStageThatCausedTheFailure) {
  Settings settings;
  settings.toolDir = "t";
  EXPECT_EQ(describeChainFailure(buildToolChain("in.wav", settings), GetParam().outcomes),
            GetParam().diagnostic);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, DescribeChainFailureTest,
    ::testing::Values(
        ChainCase{"AllWell", {ok(), ok(), ok(), ok()}, std::nullopt},
        ChainCase{"WavdumpFails",
                  {exited(2, "wavdump: cannot open in.wav"), ok(), ok(), ok()},
                  "makeMFCC(): t/wavdump exited with status 2: wavdump: cannot open in.wav"},
        ChainCase{"CannotStart", {killed(SIGPIPE), notStarted("No such file or directory"), ok(), ok()},
                  "makeMFCC(): cannot start t/frame: No such file or directory"},
        ChainCase{"BrokenPipesAreNotTheCause",
                  {killed(SIGPIPE), killed(SIGPIPE), killed(SIGPIPE), exited(1)},
                  "makeMFCC(): t/mfcc exited with status 1"},
        ChainCase{"OnlyABrokenPipe", {killed(SIGPIPE), ok(), ok(), ok()},
                  "makeMFCC(): t/wavdump was killed by signal " + std::to_string(SIGPIPE) +
                      " (" + strsignal(SIGPIPE) + ")"},
        // Statuses unknown (Windows): the stage that wrote to stderr is blamed,
        // before a status that only the last stage's exit reported.
        ChainCase{"ComplainedWithoutStatus",
                  {ok(), complained("frame: bad input"), ok(), exited(1)},
                  "makeMFCC(): t/frame failed: frame: bad input"},
        ChainCase{"ComplainedWithStatus", {ok(), ok(), ok(), complained("mfcc: bad", 3)},
                  "makeMFCC(): t/mfcc exited with status 3: mfcc: bad"},
        ChainCase{"ComplainedWithBlankLine", {ok(), ok(), complained(""), ok()},
                  "makeMFCC(): t/window failed"},
        ChainCase{"KilledStage", {ok(), ok(), killed(SIGKILL), ok()},
                  "makeMFCC(): t/window was killed by signal " + std::to_string(SIGKILL) + " (" +
                      strsignal(SIGKILL) + ")"}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vowelstart
