#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "chain/chain_platform.h"
#include "chain/read_mfcc.h"
#include "chain/tool_chain.h"
#include "chain/unnamed_file_posix.h"
#include "common/run_failure.h"
#include "files.h"

namespace vowelstart {
namespace {

namespace fs = std::filesystem;

class ReadMFCCTest : public ::testing::Test {
 protected:
  std::string fileWithBytes(std::size_t count) {
    const fs::path path = dir_ / "features";
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(i % 251);
    test_support::writeFile(path, bytes);
    return path.string();
  }

  test_support::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
};

FeatureParams withDim(int mfccDim) {
  FeatureParams params;
  params.mfccDim = mfccDim;
  return params;
}

// A feature file known by its name, as on Windows; removed with the object.
FeatureFile namedFeatureFile(const std::string& path) { return FeatureFile(nullptr, path, path); }

TEST_F(ReadMFCCTest, EmptyFileGivesNoFrames) {
  FeatureFile file = namedFeatureFile(fileWithBytes(0));
  const MFCCFrames frames = readMFCC(file, withDim(30));
  EXPECT_EQ(frames.frameCount, 0);
  EXPECT_EQ(frames.values, nullptr);
}

TEST_F(ReadMFCCTest, CutsTheFileIntoWholeFramesAndIgnoresTheRest) {
  const std::string path = fileWithBytes(250);  // 2 frames of 120 bytes, 10 left over
  std::ifstream in(path, std::ios::binary);
  FeatureFile file = namedFeatureFile(path);
  const MFCCFrames frames = readMFCC(file, withDim(30));
  ASSERT_EQ(frames.frameCount, 2);
  ASSERT_EQ(frames.mfccDim, 30);
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<float> expected(30);
    in.read(reinterpret_cast<char*>(expected.data()), 120);
    EXPECT_EQ(std::memcmp(frames.frame(i), expected.data(), 120), 0);
  }
}

TEST_F(ReadMFCCTest, MissingFileNamesThePath) {
  const std::string path = (dir_ / "absent").string();
  FeatureFile file = namedFeatureFile(path);
  try {
    readMFCC(file, withDim(30));
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "readMFCC(): read open error(" + path + ")");
  }
}

TEST_F(ReadMFCCTest, ANamedFileGoesWithItsOwner) {
  const std::string path = fileWithBytes(120);
  {
    FeatureFile file = namedFeatureFile(path);
    FeatureFile moved = std::move(file);
    EXPECT_EQ(readMFCC(moved, withDim(30)).frameCount, 1);
  }
  EXPECT_FALSE(fs::exists(path));
}

// The feature file on POSIX: in $TMPDIR, without a name from the start, so
// that the folder never shows it; what is written to its descriptor (as the
// last stage writes) is what readMFCC loads.
TEST_F(ReadMFCCTest, TheFeatureFileHasNoNameAndReadsBackWhatWasWritten) {
  ::setenv("TMPDIR", dir_.c_str(), 1);
  FeatureFile file = createFeatureFile();
  ::unsetenv("TMPDIR");
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_EQ(file.path(), "");
  EXPECT_EQ(file.description(), "unnamed feature file in " + dir_.string());
  const float values[3] = {1.5f, -2.0f, 7.25f};
  const int fd = ::fileno(file.stream());
  ASSERT_EQ(::write(fd, values, sizeof values), static_cast<ssize_t>(sizeof values));
  const MFCCFrames frames = readMFCC(file, withDim(1));
  ASSERT_EQ(frames.frameCount, 3);
  EXPECT_EQ(frames.frame(2)[0], 7.25f);
}

TEST_F(ReadMFCCTest, AFeatureFileThatCannotBeMadeNamesTheFolderAndTheCause) {
  const std::string missing = (dir_ / "missing").string();
  ::setenv("TMPDIR", missing.c_str(), 1);
  try {
    createFeatureFile();
    ADD_FAILURE() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "makeMFCC(): cannot create the feature file in " +
                                               missing + ": No such file or directory");
  }
  ::unsetenv("TMPDIR");
}

// Both ways to a file without a name: the file system's own, and the
// portable one that removes a random name at once.
TEST_F(ReadMFCCTest, UnnamedFilesArePrivateAndLeaveNoName) {
  for (const auto create : {&createUnnamedFile, &createUnlinkedFile}) {
    const int fd = create(dir_.string());
    ASSERT_GE(fd, 0) << std::strerror(errno);
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    EXPECT_EQ(status.st_nlink, 0u);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_TRUE(fs::is_empty(dir_));
    ::close(fd);
  }
}

TEST(ReadMFCCFrames, AShortReadIsAReadError) {
  char bytes[100] = {};
  std::FILE* stream = fmemopen(bytes, sizeof bytes, "rb");
  ASSERT_NE(stream, nullptr);
  // The size promised one frame of 30 floats, 120 bytes; only 100 arrive.
  try {
    readMFCCFrames(stream, 1, 30, "unnamed feature file in /tmp");
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "readMFCC(): read error(unnamed feature file in /tmp)");
  }
  std::fclose(stream);
}

TEST(BuildToolChain, PassesSettingsInDecimalAndAlwaysAddsTheSeparator) {
  FeatureParams params;
  params.frameLength = 1000;  // not a power of two: passed on unchanged
  params.framePeriod = 128;
  params.mfccDim = 12;
  const std::vector<ToolStage> stages = buildToolChain("a b.wav", params, "my tools/");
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

TEST(ErrorLineCollector, KeepsTheFirstNonEmptyLineInAnyPieces) {
  ErrorLineCollector collector;
  EXPECT_FALSE(collector.wroteAnything());
  for (const char* piece : {"\r\n", "\nfra", "me: bad", " input\r\nsecond line\n"})
    collector.add(piece, std::strlen(piece));
  EXPECT_TRUE(collector.wroteAnything());
  EXPECT_EQ(collector.line(), "frame: bad input");

  ErrorLineCollector talkative;
  const std::string long_line(1000, 'x');
  talkative.add(long_line.data(), long_line.size());
  EXPECT_EQ(talkative.line(), std::string(400, 'x'));
}

struct ChainCase {
  const char* name;
  std::vector<StageEnd> outcomes;
  std::optional<std::string> diagnostic;
};

StageEnd ok() { return {}; }
StageEnd exited(int status, std::string line = "") {
  StageEnd outcome;
  outcome.exitStatus = status;
  outcome.firstErrorLine = std::move(line);
  return outcome;
}
StageEnd complained(std::string line, int status = 0) {
  StageEnd outcome = exited(status, std::move(line));
  outcome.complained = true;
  return outcome;
}
StageEnd killed(int signal) {
  StageEnd outcome;
  outcome.signal = signal;
  outcome.signalName = strsignal(signal);
  outcome.brokenPipe = signal == SIGPIPE;
  return outcome;
}
StageEnd notStarted(std::string error) {
  StageEnd outcome;
  outcome.startError = std::move(error);
  return outcome;
}
StageEnd notWaitedFor(std::string error) {
  StageEnd outcome;
  outcome.waitError = std::move(error);
  return outcome;
}

class DescribeChainFailureTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(DescribeChainFailureTest, NamesTheStageThatCausedTheFailure) {
  EXPECT_EQ(
      describeChainFailure(buildToolChain("in.wav", FeatureParams{}, "t"), GetParam().outcomes),
      GetParam().diagnostic);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, DescribeChainFailureTest,
    ::testing::Values(
        ChainCase{"AllWell", {ok(), ok(), ok(), ok()}, std::nullopt},
        ChainCase{"WavdumpFails",
                  {exited(2, "wavdump: cannot open in.wav"), ok(), ok(), ok()},
                  "makeMFCC(): t/wavdump exited with status 2: wavdump: cannot open in.wav"},
        ChainCase{"CannotStart",
                  {killed(SIGPIPE), notStarted("No such file or directory"), ok(), ok()},
                  "makeMFCC(): cannot start t/frame: No such file or directory"},
        // An end that cannot be learnt is never taken for a success.
        ChainCase{"CannotWait",
                  {notWaitedFor("No child processes"), ok(), ok(), ok()},
                  "makeMFCC(): cannot wait for t/wavdump: No child processes"},
        ChainCase{"BrokenPipesAreNotTheCause",
                  {killed(SIGPIPE), killed(SIGPIPE), killed(SIGPIPE), exited(1)},
                  "makeMFCC(): t/mfcc exited with status 1"},
        ChainCase{"OnlyABrokenPipe",
                  {killed(SIGPIPE), ok(), ok(), ok()},
                  "makeMFCC(): t/wavdump was killed by signal " + std::to_string(SIGPIPE) + " (" +
                      strsignal(SIGPIPE) + ")"},
        // Statuses unknown (Windows): the stage that wrote to stderr is blamed,
        // before a status that only the last stage's exit reported.
        ChainCase{"ComplainedWithoutStatus",
                  {ok(), complained("frame: bad input"), ok(), exited(1)},
                  "makeMFCC(): t/frame failed: frame: bad input"},
        ChainCase{"ComplainedWithStatus",
                  {ok(), ok(), ok(), complained("mfcc: bad", 3)},
                  "makeMFCC(): t/mfcc exited with status 3: mfcc: bad"},
        ChainCase{"ComplainedWithBlankLine",
                  {ok(), ok(), complained(""), ok()},
                  "makeMFCC(): t/window failed"},
        ChainCase{"KilledStage",
                  {ok(), ok(), killed(SIGKILL), ok()},
                  "makeMFCC(): t/window was killed by signal " + std::to_string(SIGKILL) + " (" +
                      strsignal(SIGKILL) + ")"}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vowelstart
