// Option errors and stream failures of the four tools, run as processes: the
// rules they share (docs/tools.md, "Common behaviour").
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "tools/dsp/float_stream.h"
#include "wav_fixture.h"

namespace vowelstart::test_support {
namespace {

struct CliCase {
  const char* name;
  const char* tool;
  std::vector<std::string> args;
  int status;
  const char* errorText;  // must appear on standard error
  bool usage;             // the usage text follows
};

void PrintTo(const CliCase& c, std::ostream* out) { *out << c.name; }

std::string toolPath(const std::string& tool) {
  return std::string(VOWELSTART_TOOL_DIR) + "/" + tool;
}

class ToolCliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(ToolCliTest, ReportsOnStandardErrorAndExitsWithStatus) {
  const CliCase& c = GetParam();
  const ProcessRun run = runProcess(toolPath(c.tool), c.args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(c.errorText), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("usage:") != std::string::npos, c.usage) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolCliTest,
    ::testing::Values(
        CliCase{"frame_unknown_option", "frame", {"-x"}, 1, "frame: invalid option '-x'", true},
        CliCase{"window_unknown_option",
                "window",
                {"-l", "16", "-q", "in"},
                1,
                "window: invalid option '-q'",
                true},
        CliCase{"mfcc_unknown_option", "mfcc", {"-Z"}, 1, "mfcc: invalid option '-Z'", true},
        CliCase{"lone_dash", "frame", {"-"}, 1, "invalid option '-'", true},
        CliCase{"frame_help", "frame", {"-h"}, 0, " frame - extract frame", true},
        CliCase{"mfcc_help_states_difference", "mfcc", {"-h"}, 0, "are written as 0", true},
        CliCase{"wavdump_help", "wavdump", {"-h"}, 0, "usage: wavdump", true},
        CliCase{"frame_missing_file",
                "frame",
                {"/nonexistent/input"},
                2,
                "frame: cannot open file '/nonexistent/input': No such file or directory",
                false},
        CliCase{
            "window_missing_file", "window", {"/nonexistent/input"}, 2, "cannot open file", false},
        CliCase{"mfcc_missing_file",
                "mfcc",
                {"-l", "16", "/nonexistent/input"},
                2,
                "cannot open file",
                false},
        CliCase{"missing_value", "frame", {"-l"}, 1, "option -l needs a value", true},
        CliCase{"not_a_number",
                "frame",
                {"-l", "abc"},
                1,
                "option -l needs a whole number, not 'abc'",
                false},
        CliCase{"not_a_real", "mfcc", {"-a", "0.9x"}, 1, "option -a needs a number", false},
        CliCase{
            "zero_period", "frame", {"-p", "0"}, 1, "frame period (-p) must be at least 1", false},
        CliCase{"window_type", "window", {"-w", "6"}, 1, "unknown window type 6", false},
        CliCase{
            "fft_not_power_of_two", "mfcc", {"-l", "1000", "-L", "1000"}, 1, "power of two", false},
        CliCase{"three_extras", "mfcc", {"-E", "-0", "-E"}, 1, "at most two values", false},
        CliCase{"huge_frame",
                "frame",
                {"-l", "2000000000"},
                1,
                "frame length (-l) must be 1 to",
                false},
        CliCase{"huge_channel_count",
                "mfcc",
                {"-n", "2147483647"},
                1,
                "mel channels (-n) must be 1 to",
                false}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return std::string(info.param.name); });

// Each tool with the words that make it read the file `input`, and what it
// reads there.
struct StreamCase {
  const char* tool;
  std::vector<std::string> argsBefore;  // the input path follows them
  std::string input;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.tool; }

class ToolStreamFailure : public ::testing::TestWithParam<StreamCase> {
 protected:
  ProcessRun run(const std::filesystem::path& input, const ProcessOptions& options = {}) const {
    std::vector<std::string> args = GetParam().argsBefore;
    args.push_back(input.string());
    return runProcess(toolPath(GetParam().tool), args, options);
  }
  ScratchDir dir_;
};

// A full disk must end in failure, not in a success with data lost.
TEST_P(ToolStreamFailure, AFailedWriteIsStatus1) {
  const auto input = dir_.path() / "input";
  writeFile(input, GetParam().input);
  const ProcessRun result = run(input, {.output = "/dev/full"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, std::string(GetParam().tool) + ": write error: No space left on device\n");
}

// A folder opens as a file on Linux and fails at the first read.
TEST_P(ToolStreamFailure, AFailedReadIsStatus1) {
  const ProcessRun result = run(dir_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind(std::string(GetParam().tool) + ": ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("read error"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Is a directory"), std::string::npos) << result.err;
}

const std::string kFloats = floatBytes(std::vector<float>(5000, 1.0f));

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolStreamFailure,
    ::testing::Values(StreamCase{"wavdump", {"-f"}, wav_fixture::mono16(std::vector<int>(5000, 1))},
                      StreamCase{"frame", {"-l", "256"}, kFloats},
                      StreamCase{"window", {"-l", "256"}, kFloats},
                      StreamCase{"mfcc", {"-l", "256"}, kFloats}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.tool); });

TEST(ToolStreams, FileArgumentAndStandardInputGiveTheSameOutput) {
  const ScratchDir dir;
  const auto input = dir.path() / "in.f32";
  std::vector<float> samples(3000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>((i * 7919) % 1000) - 500.0f;
  writeFile(input, floatBytes(samples) + "xy");  // a trailing partial value is ignored
  for (const char* tool : {"frame", "window", "mfcc"}) {
    const ProcessRun fromFile = runProcess(toolPath(tool), {"-l", "256", input.string()});
    const ProcessRun fromStdin = runProcess(toolPath(tool), {"-l", "256"}, {.input = input});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_FALSE(fromFile.out.empty()) << tool;
    EXPECT_EQ(fromFile.out, fromStdin.out) << tool;
  }
}

// The read and write system calls made so far by this process and by the
// children it has waited for (Linux adds a child's counts to its parent's
// when the child is reaped).
struct SystemCalls {
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;
};

SystemCalls systemCallsSoFar() {
  std::ifstream io("/proc/self/io");
  SystemCalls calls;
  std::string name;
  std::uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "syscr:") calls.reads = value;
    if (name == "syscw:") calls.writes = value;
  }
  return calls;
}

// A tool fed `input` from a file, writing `outputBytes` (to /dev/null); and
// the same tool fed `emptyInput`, whose calls are those of its start and of
// the streams' ends alone (the loader's and a sanitizer's runtime among them).
struct BufferCase {
  const char* name;
  const char* tool;
  std::vector<std::string> argsBefore;  // the input path follows them
  std::string input;
  std::string emptyInput;
  std::size_t outputBytes;
};

void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.name; }

class ToolBuffers : public ::testing::TestWithParam<BufferCase> {};

// The system calls a run of `tool` makes with `input` in a file.
SystemCalls systemCallsOfRun(const BufferCase& c, const std::string& input) {
  const ScratchDir dir;
  const auto path = dir.path() / "input";
  writeFile(path, input);
  std::vector<std::string> args = c.argsBefore;
  args.push_back(path.string());
  const SystemCalls before = systemCallsSoFar();
  const ProcessRun run = runProcess(toolPath(c.tool), args, {.output = "/dev/null"});
  const SystemCalls after = systemCallsSoFar();
  EXPECT_EQ(run.status, 0) << run.err;
  return {after.reads - before.reads, after.writes - before.writes};
}

// Each read and write system call moves a whole stream buffer while data
// flows, so the calls beyond those of an empty run follow the bytes moved,
// with a few to spare for partial buffers; 4 KiB buffers would make 64 times
// as many. (A sanitizer's leak check at exit makes a few calls of its own,
// not always as many: the difference may come out below zero.)
TEST_P(ToolBuffers, MoveAWholeBufferPerSystemCall) {
  const BufferCase& c = GetParam();
  constexpr std::int64_t kSpare = 8;
  const SystemCalls empty = systemCallsOfRun(c, c.emptyInput);
  const SystemCalls full = systemCallsOfRun(c, c.input);
  const auto beyond = [](std::uint64_t calls, std::uint64_t emptyCalls) {
    return static_cast<std::int64_t>(calls) - static_cast<std::int64_t>(emptyCalls);
  };
  const auto buffers = [](std::size_t bytes, std::size_t bufferBytes) {
    return static_cast<std::int64_t>(bytes / bufferBytes);
  };
  // wavdump reads its WAV file by a stream of its own, in blocks of 64 KiB.
  const std::size_t readBuffer =
      std::string(c.tool) == "wavdump" ? std::size_t{1} << 16 : dsp::kStreamBufferBytes;
  EXPECT_LE(beyond(full.reads, empty.reads), buffers(c.input.size(), readBuffer) + kSpare);
  EXPECT_LE(beyond(full.writes, empty.writes),
            buffers(c.outputBytes, dsp::kStreamBufferBytes) + kSpare);
}

constexpr std::size_t kRecord = 4096;  // the chain's frame length
constexpr std::size_t kRecords = 256;
const std::string kRecordFloats = floatBytes(std::vector<float>(kRecords * kRecord, 100.0f));
// Four times as many samples for wavdump: as its stream writes 64 KiB blocks,
// a writer without a buffer of its own would make a quarter of the calls.
constexpr std::size_t kWavSamples = 4 * kRecords * kRecord;
const std::string kWav = wav_fixture::mono16(std::vector<int>(kWavSamples, 100));
const std::string kEmptyWav = wav_fixture::mono16({});

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolBuffers,
    ::testing::Values(
        BufferCase{"wavdump", "wavdump", {"-f"}, kWav, kEmptyWav, kWavSamples * sizeof(float)},
        // 16 frames (of 4096 samples, one every 256) out per 4096 samples in.
        BufferCase{"frame",
                   "frame",
                   {"-l", "4096", "-p", "256"},
                   kRecordFloats,
                   "",
                   16 * kRecords* kRecord * sizeof(float)},
        BufferCase{"window",
                   "window",
                   {"-l", "4096"},
                   kRecordFloats,
                   "",
                   kRecords* kRecord * sizeof(float)},
        BufferCase{"mfcc",
                   "mfcc",
                   {"-l", "4096", "-f", "44", "-m", "30", "-n", "30"},
                   kRecordFloats,
                   "",
                   kRecords * 30 * sizeof(float)}),
    [](const ::testing::TestParamInfo<BufferCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vowelstart::test_support
