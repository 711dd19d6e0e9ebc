// The whole program, run as a caller runs it: standard output, standard
// error and exit status checked together, with fixture tools that hand the
// run features chosen by each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::lines;
using e2e::ProgramRun;
using e2e::runProgram;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::vector<std::string> kPassingTools = {"pass", "pass", "pass", "pass"};

// A work folder with fixture tools in "tools" and features in "features.bin",
// and a temporary folder of its own that the program is given as TMPDIR.
class Workspace {
 public:
  explicit Workspace(const std::vector<std::string>& tools = kPassingTools) {
    fs::create_directories(work());
    fs::create_directories(temp());
    e2e::makeToolDir(work() / "tools", tools);
  }
  fs::path work() const { return scratch_.path() / "work"; }
  fs::path temp() const { return scratch_.path() / "tmp"; }
  void features(const std::vector<float>& values, const std::string& name = "features.bin") const {
    e2e::writeFloats(work() / name, values);
  }
  ProgramRun run(const std::vector<std::string>& args, const e2e::RunSetup& setup = {}) const {
    return runProgram(args, work(), temp(), setup);
  }
  // Feature files (or anything else) that a run left in either folder.
  std::vector<std::string> leftovers() const {
    return e2e::leftovers(work(), e2e::programTempDir(temp()));
  }

 private:
  e2e::ScratchDir scratch_;
};

// The usage text for the given values, after its first line, which holds
// the program name as the platform reports it.
std::string usageBody(int length, int period, int dim, const char* coefficient, int range1,
                      int range2) {
  return lines(
      "\n[option]\n"
      "  -l frame length (unit: sample, default=" +
      std::to_string(length) +
      ", specify 2**i)\n"
      "  -p frame period (unit: sample, default=" +
      std::to_string(period) +
      ")\n"
      "  -m mfcc dimension (default=" +
      std::to_string(dim) +
      ")\n"
      "  -t threshold coefficient for new 'preUtterance' decision (default=" +
      coefficient +
      ")\n"
      "  -s1 search range1 (unit: frameNum, default=" +
      std::to_string(range1) +
      ")\n"
      "  -s2 search range2 (unit: frameNum, default=" +
      std::to_string(range2) +
      ")\n"
      "  -g  ... return PPM format image\n\n"
      "  wavFile : input wave filename. 44.1kHz, 16bit, RIFF-WAV.\n"
      "  p1      : search start point of 'preUtterance'(unit=sec). \n"
      "            Center of vowel utterance is the best point.\n\n"
      "[return]\n"
      "  vowel start point (unit: sec)\n");
}

std::string defaultUsageBody() { return usageBody(4096, 256, 30, "0.800000", 100, 10); }

void expectUsageFailure(const ProgramRun& run, const std::string& body) {
  EXPECT_EQ(run.out, "-1");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, StartsWith("usage: "));
  EXPECT_THAT(run.err, HasSubstr(" [option] wavFile p1 [p2...]" + lines("\n")));
  const std::size_t firstLineEnd = run.err.find(lines("\n"));
  ASSERT_NE(firstLineEnd, std::string::npos);
  EXPECT_EQ(run.err.substr(firstLineEnd + lines("\n").size()), body);
}

// --- usage ------------------------------------------------------------------

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string body;
};

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, PrintsUsageWithValuesParsedSoFarAndFails) {
  Workspace workspace;
  expectUsageFailure(workspace.run(GetParam().args), GetParam().body);
  EXPECT_THAT(workspace.leftovers(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageTest,
    ::testing::Values(
        UsageCase{"NoArgument", {}, defaultUsageBody()},
        UsageCase{"WavFileAlone", {"in.wav"}, defaultUsageBody()},
        UsageCase{"LetterE", {"-e", "in.wav", "1"}, defaultUsageBody()},
        UsageCase{"LetterX", {"-x", "in.wav", "1"}, defaultUsageBody()},
        UsageCase{"UpperCaseG", {"-G", "in.wav", "1"}, defaultUsageBody()},
        UsageCase{"LoneDash", {"-", "in.wav", "1"}, defaultUsageBody()},
        UsageCase{"DoubleDash", {"--", "in.wav", "1"}, defaultUsageBody()},
        UsageCase{"LetterH", {"-h", "in.wav", "1"}, defaultUsageBody()},
        UsageCase{"ValuesParsedBefore",
                  {"-p", "128", "-x", "in.wav", "1"},
                  usageBody(4096, 128, 30, "0.800000", 100, 10)},
        UsageCase{"AllValuesParsedBefore",
                  {"-t", "0.25", "-s1", "7", "-m", "12", "-l", "512", "-s2", "3", "-q", "a", "1"},
                  usageBody(512, 256, 12, "0.250000", 7, 3)},
        // Out of arguments: no WAV file after the options, or no value.
        UsageCase{"NoWavFileLeft", {"-g", "-g"}, defaultUsageBody()},
        UsageCase{"ValueMissing", {"-p", "64", "-l"}, usageBody(4096, 64, 30, "0.800000", 100, 10)},
        UsageCase{"RangeValueMissing",
                  {"-m", "13", "-s1"},
                  usageBody(4096, 256, 13, "0.800000", 100, 10)}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST(HelpAndVersion, GoToStandardOutputWithStatusZero) {
  Workspace workspace;
  const ProgramRun help = workspace.run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_THAT(help.out, StartsWith("usage: "));
  EXPECT_THAT(help.out, HasSubstr(defaultUsageBody()));
  for (const char* more : {"-d folder of the tools", "--help", "--version", "man vowelstart"})
    EXPECT_THAT(help.out, HasSubstr(more));

  const ProgramRun version = workspace.run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, lines("vowelstart " VOWELSTART_VERSION "\n"));
}

// --- refused settings and time points, failing tool chains --------------------

// On Windows the chain runs through cmd.exe, which reports no stage's own
// status but the last one's; a stage's failure shows there only by what it
// wrote to stderr.
enum class Platforms { All, PosixOnly };

struct FailureCase {
  const char* name;
  std::vector<std::string> tools;
  std::vector<std::string> args;
  std::vector<std::string> diagnosticParts;  // all in the one stderr line
  std::vector<std::string> posixParts = {};  // besides, where each stage's status is known
  Platforms platforms = Platforms::All;
  e2e::RunSetup setup = {};
};

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, WritesOneDiagnosticAndTheFailureForm) {
  const FailureCase& c = GetParam();
  if (c.platforms == Platforms::PosixOnly && e2e::targetIsWindows())
    GTEST_SKIP() << "a stage's own status is not known on Windows";
  Workspace workspace(c.tools);
  // Enough features to fill the pipes, so early enders break upstream pipes.
  workspace.features(std::vector<float>(1 << 18, 1.0f));
  const ProgramRun run = workspace.run(c.args, c.setup);
  EXPECT_EQ(run.out, "-1");
  EXPECT_EQ(run.status, 1);
  for (const std::string& part : c.diagnosticParts) EXPECT_THAT(run.err, HasSubstr(part));
  if (!e2e::targetIsWindows()) {
    for (const std::string& part : c.posixParts) EXPECT_THAT(run.err, HasSubstr(part));
  }
  const std::string lineEnd = lines("\n");
  ASSERT_GE(run.err.size(), lineEnd.size());
  EXPECT_EQ(run.err.find(lineEnd), run.err.size() - lineEnd.size()) << "one line: " << run.err;
  EXPECT_THAT(workspace.leftovers(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FailureTest,
    ::testing::Values(
        FailureCase{"FrameLengthZero",
                    kPassingTools,
                    {"-l", "0", "features.bin", "1"},
                    {"checkSettings(): -l 0: the frame length must be at least 1"}},
        FailureCase{"NegativePeriod",
                    kPassingTools,
                    {"-p", "-5", "features.bin", "1"},
                    {"checkSettings(): -p -5: the frame period must be at least 1"}},
        FailureCase{"DimensionWithoutNumber",
                    kPassingTools,
                    {"-m", "abc", "features.bin", "1"},
                    {"checkSettings(): -m 0: the mfcc dimension must be at least 1"}},
        FailureCase{"NarrowRangeWiderThanWide",
                    kPassingTools,
                    {"-s1", "5", "-s2", "6", "features.bin", "1"},
                    {"checkSettings(): -s2 6: must not exceed -s1 5"}},
        FailureCase{"RangeTooLargeToDouble",
                    kPassingTools,
                    {"-s1", "1073741824", "features.bin", "1"},
                    {"checkSettings(): -s1 1073741824: twice the range must fit in 32 bits"}},
        FailureCase{"ChannelNotANumber",
                    kPassingTools,
                    {"--channel", "abc", "features.bin", "1"},
                    {lines("--channel abc: channels count from 1 to 65535\n")}},
        FailureCase{"ChannelBeyond32Bits",
                    kPassingTools,
                    {"--channel", "99999999999", "features.bin", "1"},
                    {lines("--channel 99999999999: channels count from 1 to 65535\n")}},
        FailureCase{"PointNotANumber",
                    kPassingTools,
                    {"features.bin", "1", "nan"},
                    {"convertTimePoints(): time point 'nan' is not a finite number"}},
        FailureCase{"PointInfinite",
                    kPassingTools,
                    {"features.bin", "-inf"},
                    {"convertTimePoints(): time point '-inf' is not a finite number"}},
        FailureCase{"PointBeyond32Bits",
                    kPassingTools,
                    {"features.bin", "1", "1e300"},
                    {"convertTimePoints(): time point '1e300' lies too far"}},
        FailureCase{"PointFrameNearLimit",
                    kPassingTools,
                    {"-p", "1", "features.bin", "48695.773"},
                    {"convertTimePoints(): time point '48695.773' lies too far"}},
        FailureCase{"MissingToolFolder",
                    kPassingTools,
                    {"-d", "nowhere", "features.bin", "1"},
                    {"makeMFCC(): ", "wavdump"}},
        FailureCase{"MissingWavFile",
                    kPassingTools,
                    {"-d", "tools", "missing.wav", "1"},
                    {"makeMFCC(): ", "wavdump", ": wavdump: cannot open missing.wav"},
                    {"status 2"}},
        // -r reads the recording itself, once the tools have passed it.
        FailureCase{"RefineReadsTheRecording",
                    kPassingTools,
                    {"-r", "-d", "tools", "features.bin", "1"},
                    {"StartRefiner(): cannot read the samples of features.bin for -r: "}},
        FailureCase{"FailingStage",
                    {"pass", "fail", "pass", "pass"},
                    {"-d", "tools", "features.bin", "1"},
                    {"makeMFCC(): ", "frame", ": frame: deliberate failure"},
                    {"status 3"}},
        // mfcc ends without reading: the stages before it die of a broken
        // pipe, and the diagnostic still names mfcc.
        FailureCase{"LastStageFailsFirst",
                    {"pass", "pass", "pass", "fail"},
                    {"-d", "tools", "features.bin", "1"},
                    {"makeMFCC(): ", "mfcc", "status 3: mfcc: deliberate failure"}},
        // The stages get SIGPIPE's default action back from a caller that
        // ignores it, so the early ones still end quietly on a broken pipe.
        FailureCase{"LastStageFailsWithBrokenPipeIgnored",
                    {"pass", "pass", "pass", "fail"},
                    {"-d", "tools", "features.bin", "1"},
                    {"makeMFCC(): ", "mfcc", "status 3: mfcc: deliberate failure"},
                    {},
                    Platforms::PosixOnly,
                    {.ignoredSignals = {SIGPIPE}}},
        // Warnings wait for a run that succeeds: a failure stays one line.
        FailureCase{"NoWarningsBeforeAFailure",
                    kPassingTools,
                    {"-l", "4096x", "-d", "tools", "missing.wav", "1,5"},
                    {"makeMFCC(): ", "wavdump", ": wavdump: cannot open missing.wav"}},
        // An early stage that aborts silently is seen only by its status.
        FailureCase{"AbortingStage",
                    {"abort", "pass", "pass", "pass"},
                    {"-d", "tools", "features.bin", "1"},
                    {"makeMFCC(): ", "wavdump"},
                    {},
                    Platforms::PosixOnly},
        FailureCase{"AbortingLastStage",
                    {"pass", "pass", "pass", "abort"},
                    {"-d", "tools", "features.bin", "1"},
                    {"makeMFCC(): ", "mfcc"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// --- the search, through the whole run (its own cases are unit tests) -------

const std::vector<float> kBoundary = {5, 5, 5, 0, 0, 0, 0, 0, 0, 0};

struct SearchCase {
  const char* name;
  std::vector<float> features;
  std::vector<std::string> options;  // after -d tools -m 1 -s1 3 -s2 1
  std::vector<std::string> points;
  std::string out;
  std::string warnings = "";  // on standard error
};

class SearchRunTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchRunTest, PrintsOneStartTimePerPoint) {
  const SearchCase& c = GetParam();
  Workspace workspace;
  workspace.features(c.features);
  std::vector<std::string> args = {"-d", "tools", "-m", "1", "-s1", "3", "-s2", "1"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back("features.bin");
  args.insert(args.end(), c.points.begin(), c.points.end());
  const ProgramRun run = workspace.run(args);
  EXPECT_EQ(run.err, lines(c.warnings));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, lines(c.out));
  EXPECT_THAT(workspace.leftovers(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Examples, SearchRunTest,
    ::testing::Values(
        SearchCase{
            "SeveralPointsInOrder",
            kBoundary,
            {},
            {"0.03", "-0.05", "0.07", "0.5"},
            "0.011610\n0.000000\n0.052245\n0.481814\n",
            "vowelstart: warning: time point '-0.05' finds no frame of the recording (0.06 s) "
            "in its search range\n"
            "vowelstart: warning: time point '0.07' finds no frame of the recording (0.06 s) "
            "in its search range\n"
            "vowelstart: warning: time point '0.5' finds no frame of the recording (0.06 s) "
            "in its search range\n"},
        SearchCase{
            "NoFrames",
            {},
            {},
            {"0.03"},
            "0.011610\n",
            "vowelstart: warning: time point '0.03' finds no frame of the recording (0.00 s) "
            "in its search range\n"},
        SearchCase{"NoTimePoint", kBoundary, {}, {}, ""},
        // Options after the WAV file are time points; -g there reads as 0 s.
        SearchCase{"OptionAfterWavFile",
                   kBoundary,
                   {},
                   {"0.03", "-g"},
                   "0.011610\n0.000000\n",
                   "vowelstart: warning: time point '-g' read as 0\n"},
        SearchCase{"IgnoredDashS", kBoundary, {"-s"}, {"0.03"}, "0.011610\n"},
        // Buffers are sized by the frames there are, not by the ranges alone.
        SearchCase{"HugeRanges",
                   kBoundary,
                   {"-s1", "1000000000", "-s2", "1000000000"},
                   {"0.03"},
                   "0.011610\n"},
        SearchCase{
            "NarrowRangeZero",
            kBoundary,
            {"-s2", "0"},
            {"0.03"},
            "0.011610\n",
            "vowelstart: warning: time point '0.03' finds no frame of the recording (0.06 s) "
            "in its search range\n"},
        SearchCase{
            "ThresholdOffVotesForOwnFrames", kBoundary, {"-t", "-0.5"}, {"0.03"}, "0.023220\n"},
        // A trailing partial frame is ignored.
        SearchCase{"PartialLastFrame",
                   {5, 5, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7},
                   {"-m", "2"},
                   {"0.03"},
                   "0.011610\n"}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// The search keeps one column of distances, not the whole block: a
// 2-minute recording (20671 frames) searched across all of it with one
// coefficient needs a few hundred kilobytes, where the block would take
// 3.4 GB. Frames 0..9999 hold 0 and the rest 1, so every frame from 10000
// on votes for frame 9999 and each earlier one for itself.
TEST(SearchMemory, RangesOverAWholeRecordingFitInTwoGiB) {
#ifdef VOWELSTART_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime needs more address space than the limit";
#endif
  if (e2e::targetIsWindows()) GTEST_SKIP() << "the address space limit is POSIX's";
  Workspace workspace;
  std::vector<float> values(20671, 1.0f);
  std::fill_n(values.begin(), 10000, 0.0f);
  workspace.features(values);
  const ProgramRun run = workspace.run(
      {"-d", "tools", "-m", "1", "-s1", "20000", "-s2", "20000", "features.bin", "60"},
      {.addressSpaceLimit = std::size_t{2} << 30});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, lines("58.044082\n"));  // 9999 x 256 / 44100
}

// --- warnings -----------------------------------------------------------------

// A warning is one line on standard error and changes nothing else: the
// output and status are those of the same run with the text written plainly
// (the twin), where there is one.
struct WarningCase {
  const char* name;
  std::vector<std::string> args;  // after -d tools -m 1 -s1 3 -s2 1
  std::vector<std::string> twin;  // empty: no plain form; the run must still succeed
  std::vector<std::string> warnings;
};

class WarningTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WarningTest, SaysWhatItReadAndChangesNothingElse) {
  const WarningCase& c = GetParam();
  Workspace workspace;
  workspace.features(kBoundary);  // 10 frames: 0.06 s
  const auto runWith = [&](const std::vector<std::string>& tail) {
    std::vector<std::string> args = {"-d", "tools", "-m", "1", "-s1", "3", "-s2", "1"};
    args.insert(args.end(), tail.begin(), tail.end());
    return workspace.run(args);
  };
  const ProgramRun run = runWith(c.args);
  std::string expected;
  for (const std::string& warning : c.warnings)
    expected += "vowelstart: warning: " + warning + "\n";
  EXPECT_EQ(run.err, lines(expected));
  if (!c.twin.empty()) {
    const ProgramRun twin = runWith(c.twin);
    EXPECT_EQ(twin.err, "");
    EXPECT_EQ(run.out, twin.out);
    EXPECT_EQ(run.status, twin.status);
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, ::testing::Not(IsEmpty()));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, WarningTest,
    ::testing::Values(
        WarningCase{"DecimalComma",
                    {"features.bin", "0,03"},
                    {"features.bin", "0"},
                    {"time point '0,03' read as 0"}},
        WarningCase{"TrailingText",
                    {"features.bin", "0.03abc"},
                    {"features.bin", "0.03"},
                    {"time point '0.03abc' read as 0.03"}},
        WarningCase{
            "BlanksAroundAreFine", {"features.bin", " 0.03 "}, {"features.bin", "0.03"}, {}},
        WarningCase{"OptionAfterTheWavFile",
                    {"features.bin", "0.03", "-l"},
                    {"features.bin", "0.03", "0"},
                    {"time point '-l' read as 0"}},
        WarningCase{"IntegerOption",
                    {"-s1", "3x", "features.bin", "0.03"},
                    {"-s1", "3", "features.bin", "0.03"},
                    {"-s1 value '3x' read as 3"}},
        WarningCase{"RealOption",
                    {"-t", "0.8.1", "-g", "features.bin", "0.03"},
                    {"-t", "0.8", "-g", "features.bin", "0.03"},
                    {"-t value '0.8.1' read as 0.8"}},
        WarningCase{
            "ControlCharactersEscaped", {"features.bin", "0.03\t"}, {"features.bin", "0.03"}, {}},
        WarningCase{"NewlineInText",
                    {"features.bin", "0.03\nx"},
                    {"features.bin", "0.03"},
                    {"time point '0.03\\nx' read as 0.03"}},
        // Frame 10 of 10: the narrow range still holds frame 9.
        WarningCase{"BeyondTheEnd",
                    {"features.bin", "0.0582"},
                    {},
                    {"time point '0.0582' lies beyond the end of the recording (0.06 s)"}},
        WarningCase{
            "NoFrameInReach",
            {"features.bin", "0.03", "0.5", "-1"},
            {},
            {"time point '0.5' finds no frame of the recording (0.06 s) in its search range",
             "time point '-1' finds no frame of the recording (0.06 s) in its search range"}}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return info.param.name; });

// --- what a caller hands over, and how a run ends ------------------------------

// The promise to a calling program: standard output holds the complete
// result with status 0, or "-1" with status 1 and one line on standard
// error; an interrupted run ends by its signal; and nothing is left behind.
struct ProcessCase {
  const char* name;
  std::vector<std::string> tools;
  std::vector<std::string> args;  // after -d tools -m 1 -s1 3 -s2 1
  e2e::RunSetup setup;
  std::string out;
  int status;
  std::string err;
  bool stagesMayOutliveIt = false;  // SIGKILL leaves no chance to stop them
  Platforms platforms = Platforms::PosixOnly;
};

class ProcessTest : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ProcessTest, KeepsThePromiseToItsCaller) {
  const ProcessCase& c = GetParam();
  if (c.platforms == Platforms::PosixOnly && e2e::targetIsWindows())
    GTEST_SKIP() << "POSIX process state";
  Workspace workspace(c.tools);
  workspace.features(kBoundary);
  std::vector<std::string> args = {"-d", "tools", "-m", "1", "-s1", "3", "-s2", "1"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ProgramRun run = workspace.run(args, c.setup);
  EXPECT_EQ(run.out, lines(c.out));
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, lines(c.err));
  if (!c.stagesMayOutliveIt) {
    EXPECT_EQ(run.stagesLeftRunning, 0);
  }
  EXPECT_THAT(workspace.leftovers(), IsEmpty());
}

// More result lines than a pipe holds.
std::vector<std::string> manyPoints() {
  std::vector<std::string> args = {"features.bin"};
  args.insert(args.end(), 20000, "0.03");
  return args;
}
const std::vector<std::string> kHangingFirstStage = {"hang", "pass", "pass", "pass"};
const std::string kCannotWrite = "vowelstart: cannot write the results: ";

INSTANTIATE_TEST_SUITE_P(
    Callers, ProcessTest,
    ::testing::Values(
        // An ignored SIGCHLD would have the stages reaped unseen.
        ProcessCase{
            "ChildSignalIgnored",
            kPassingTools,
            {"missing.wav", "0.7"},
            {.ignoredSignals = {SIGCHLD}},
            "-1",
            1,
            "makeMFCC(): tools/wavdump exited with status 2: wavdump: cannot open missing.wav\n"},
        ProcessCase{"InputClosed",
                    kPassingTools,
                    {"features.bin", "0.03"},
                    {.closedDescriptors = {0}},
                    "0.011610\n",
                    0,
                    ""},
        ProcessCase{"OutputClosed",
                    kPassingTools,
                    {"features.bin", "0.03"},
                    {.closedDescriptors = {1}},
                    "",
                    1,
                    kCannotWrite + "Bad file descriptor\n"},
        ProcessCase{"ErrorClosed",
                    kPassingTools,
                    {"features.bin", "0.03"},
                    {.closedDescriptors = {2}},
                    "0.011610\n",
                    0,
                    ""},
        ProcessCase{"OutputFull",
                    kPassingTools,
                    {"features.bin", "0.03"},
                    {.output = "/dev/full"},
                    "",
                    1,
                    kCannotWrite + "No space left on device\n"},
        ProcessCase{"ImageToFullOutput",
                    kPassingTools,
                    {"-g", "features.bin", "0.03"},
                    {.output = "/dev/full"},
                    "",
                    1,
                    kCannotWrite + "No space left on device\n"},
        ProcessCase{"ReaderGoneWithBrokenPipeIgnored",
                    kPassingTools,
                    {"features.bin", "0.03"},
                    {.ignoredSignals = {SIGPIPE}, .outputReaderGone = true},
                    "",
                    1,
                    kCannotWrite + "Broken pipe\n"},
        ProcessCase{"ReaderGone",
                    kPassingTools,
                    {"features.bin", "0.03"},
                    {.outputReaderGone = true},
                    "",
                    128 + SIGPIPE,
                    ""},
        // A full pipe that the caller made non-blocking cannot take the rest.
        ProcessCase{"NonBlockingOutputFull",
                    kPassingTools,
                    manyPoints(),
                    {.outputNonBlockingUnread = true},
                    "",
                    1,
                    kCannotWrite + "Resource temporarily unavailable\n"},
        ProcessCase{"TerminatedWhileAStageHangs",
                    kHangingFirstStage,
                    {"features.bin", "0.03"},
                    {.signalWhenHanging = SIGTERM},
                    "",
                    128 + SIGTERM,
                    ""},
        ProcessCase{"InterruptedWhileAStageHangs",
                    kHangingFirstStage,
                    {"features.bin", "0.03"},
                    {.signalWhenHanging = SIGINT},
                    "",
                    128 + SIGINT,
                    ""},
        ProcessCase{"HungUpWhileAStageHangs",
                    kHangingFirstStage,
                    {"features.bin", "0.03"},
                    {.signalWhenHanging = SIGHUP},
                    "",
                    128 + SIGHUP,
                    ""},
        // The stages outlive it, but the feature file has no name to leave.
        ProcessCase{"KilledWhileAStageHangs",
                    kHangingFirstStage,
                    {"features.bin", "0.03"},
                    {.signalWhenHanging = SIGKILL},
                    "",
                    128 + SIGKILL,
                    "",
                    true},
        ProcessCase{"ReadOnlyCurrentFolder",
                    kPassingTools,
                    {"features.bin", "0.03"},
                    {.readOnlyWorkDir = true},
                    "0.011610\n",
                    0,
                    ""},
        // Diagnostics stay one line whatever the arguments hold.
        ProcessCase{"NewlineInTimePoint",
                    kPassingTools,
                    {"features.bin", "inf\nx"},
                    {},
                    "-1",
                    1,
                    "convertTimePoints(): time point 'inf\\nx' is not a finite number\n",
                    false,
                    Platforms::All},
        ProcessCase{"NewlineInToolFolder",
                    kPassingTools,
                    {"-d", "to\nols", "features.bin", "0.03"},
                    {},
                    "-1",
                    1,
                    "makeMFCC(): cannot start to\\nols/wavdump: No such file or directory\n"}),
    [](const ::testing::TestParamInfo<ProcessCase>& info) { return info.param.name; });

// Windows: a failed write of the results fails the run as on POSIX; what
// the C runtime calls the cause differs under wine.
TEST(WindowsOutput, AFailedWriteFailsTheRun) {
  if (!e2e::targetIsWindows()) GTEST_SKIP() << "see the POSIX rows above";
  Workspace workspace;
  workspace.features(kBoundary);
  for (const bool image : {false, true}) {
    std::vector<std::string> args = {"-d", "tools", "-m", "1", "features.bin", "0.03"};
    if (image) args.insert(args.begin(), "-g");
    const ProgramRun run = workspace.run(args, {.output = "/dev/full"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, StartsWith(kCannotWrite));
    EXPECT_EQ(run.err.find(lines("\n")), run.err.size() - lines("\n").size()) << run.err;
  }
  EXPECT_THAT(workspace.leftovers(), IsEmpty());
}

// Windows: cmd.exe and the tools run in a job object that ends them when the
// program ends, however it ends. Killing vowelstart.exe leaves its temporary
// files (the one way out it cannot act on), but no stage running.
TEST(WindowsJob, EndingTheProgramEndsAHangingStage) {
  if (!e2e::targetIsWindows()) GTEST_SKIP() << "Windows job objects";
  Workspace workspace(kHangingFirstStage);
  workspace.features(kBoundary);
  const ProgramRun run =
      workspace.run({"-d", "tools", "features.bin", "0.03"}, {.signalWhenHanging = SIGKILL});
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(run.stagesLeftRunning, 0);
  const fs::path temp = e2e::programTempDir(workspace.temp());
  EXPECT_FALSE(fs::is_empty(temp)) << "the feature file is made in the temporary folder";
  for (const auto& entry : fs::directory_iterator(temp)) fs::remove(entry.path());
}

// --- concurrent runs, the interpreter, paths that reach the tools --------------

TEST(ConcurrentRuns, EachRunInOneFolderGetsItsOwnFeatures) {
  Workspace workspace;
  constexpr int kRuns = 8;
  // Point 0.1 s is frame 17, so range 1 is frames 5..28. Run i's features
  // change after frame 7 + i, the last frame that the walks reach.
  for (int i = 0; i < kRuns; ++i) {
    std::vector<float> values(40, 0.0f);
    for (int f = 0; f <= 7 + i; ++f) values[static_cast<std::size_t>(f)] = 5.0f;
    workspace.features(values, "features" + std::to_string(i) + ".bin");
  }
  std::vector<ProgramRun> runs(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&, i] {
      runs[static_cast<std::size_t>(i)] =
          workspace.run({"-d", "tools", "-m", "1", "-s1", "12", "-s2", "1",
                         "features" + std::to_string(i) + ".bin", "0.1"});
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kRuns; ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%f\n", (7 + i) * 256.0 / 44100.0);
    EXPECT_EQ(runs[static_cast<std::size_t>(i)].out, lines(expected)) << "run " << i;
    EXPECT_EQ(runs[static_cast<std::size_t>(i)].status, 0);
  }
  EXPECT_THAT(workspace.leftovers(), IsEmpty());
}

// A cmd.exe planted in the current folder must not stand in for the system's
// interpreter: here it is a tool that fails, so running it would fail the run.
TEST(PlantedInterpreter, TheSystemCmdRunsTheChain) {
  if (!e2e::targetIsWindows()) GTEST_SKIP() << "no command interpreter on POSIX";
  Workspace workspace;
  e2e::makeToolDir(workspace.work() / "planted", {"fail", "fail", "fail", "fail"});
  fs::copy_file(workspace.work() / "planted" / "wavdump.exe", workspace.work() / "cmd.exe");
  workspace.features(kBoundary);
  const ProgramRun run =
      workspace.run({"-d", "tools", "-m", "1", "-s1", "3", "-s2", "1", "features.bin", "0.03"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, lines("0.011610\n"));
  EXPECT_EQ(run.status, 0);
}

// The fixture tools record their arguments each followed by a NUL.
std::string nulTerminated(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += word + '\0';
  return joined;
}

// Paths reach the tools as single arguments, character for character. A "/"
// in a name is a subfolder, written with the platform's separator.
class HostilePathTest : public ::testing::TestWithParam<std::string> {};

std::string nativePath(std::string path) {
  if (e2e::targetIsWindows()) std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TEST_P(HostilePathTest, WavPathAndToolFolderReachTheToolsUnchanged) {
  const std::string& name = GetParam();
  Workspace workspace;
  const fs::path toolDir = workspace.work() / ("tools " + name);
  e2e::makeToolDir(toolDir, kPassingTools);
  fs::create_directories((workspace.work() / (name + ".bin")).parent_path());
  workspace.features(kBoundary, name + ".bin");
  const std::string wavPath = nativePath("./" + name + ".bin");
  fs::create_directories(workspace.work() / "args");
  ::setenv("FIXTURE_ARGS_DIR", "args", 1);
  const ProgramRun run = workspace.run(
      {"-d", nativePath("tools " + name), "-m", "1", "-s1", "3", "-s2", "1", wavPath, "0.03"});
  ::unsetenv("FIXTURE_ARGS_DIR");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, lines("0.011610\n"));
  EXPECT_EQ(e2e::readFile(workspace.work() / "args" / "wavdump.args"),
            nulTerminated({"-1", "-f", wavPath}));
  EXPECT_EQ(e2e::readFile(workspace.work() / "args" / "mfcc.args"),
            nulTerminated({"-l", "4096", "-f", "44", "-m", "1", "-n", "1", "-c", "15", "-w", "0"}));
  EXPECT_THAT(workspace.leftovers(), IsEmpty());
}

// Names a Windows file can have, with all that cmd.exe would take as syntax;
// OS and HOME are variables that cmd would expand.
std::vector<std::string> hostileNames() {
  if (e2e::targetIsWindows())
    return {"blank s",  "amp&and",         "caret^x",
            "par(en)s", "percent%OS%",     "sub/%HOME%x",
            "lone%",    "bang!OS!",        "semi;colon,comma=eq@",
            "-leading", "all sp&^()%OS%!x"};
  return {"blank s",        "quote\"s'", "semi;colon", "pipe|and&", "$(touch hacked)",
          "`touch hacked`", "star*?",    "new\nline",  "-leading",  "percent%HOME%"};
}

// Test names keep the letters and digits of the path, after its place in
// the list.
INSTANTIATE_TEST_SUITE_P(Names, HostilePathTest, ::testing::ValuesIn(hostileNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = "Path" + std::to_string(info.index) + "_";
                           for (const char c : info.param)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// On Windows, a path that no quoting for cmd.exe can pass is refused before
// anything runs: a '"' in it, or a '\' at its end.
struct RefusedCase {
  const char* name;
  std::string toolDir;
  std::string wavFile;
  std::string shownPath;  // as the diagnostic shows it
  std::string reason;
};

class RefusedPathTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPathTest, FailsWithOneLineAndRunsNoTool) {
  if (!e2e::targetIsWindows()) GTEST_SKIP() << "every path can be passed on POSIX";
  const RefusedCase& c = GetParam();
  Workspace workspace;
  fs::create_directories(workspace.work() / "args");
  ::setenv("FIXTURE_ARGS_DIR", "args", 1);
  const ProgramRun run = workspace.run({"-d", c.toolDir, c.wavFile, "1"});
  ::unsetenv("FIXTURE_ARGS_DIR");
  EXPECT_EQ(run.out, "-1");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            lines("makeMFCC(): cannot pass " + c.shownPath + " to cmd.exe: " + c.reason + "\n"));
  EXPECT_TRUE(fs::is_empty(workspace.work() / "args"));
  EXPECT_THAT(workspace.leftovers(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedPathTest,
    ::testing::Values(RefusedCase{"QuoteInWavPath", "tools", "say \"a\".bin", "say \"a\".bin",
                                  "it contains a double quote"},
                      RefusedCase{"TrailingBackslash", "tools", "folder\\", "folder\\",
                                  "it ends in a backslash"},
                      RefusedCase{"QuoteInToolFolder", "to\"ols", "features.bin",
                                  "to\"ols\\wavdump", "it contains a double quote"},
                      // Shown escaped, so that the diagnostic stays one line.
                      RefusedCase{"NewlineInToolFolder", "to\nols", "features.bin",
                                  "to\\nols\\wavdump", "it contains a control character"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
