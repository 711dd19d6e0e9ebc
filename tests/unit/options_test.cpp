/*
 * Checks how a command line becomes settings, and how those settings and the time points are then
 * accepted or refused. In parseOptions a malformed number still counts, as atoi or atof would read
 * it, and leaves a note in numberWarnings. checkSettings afterwards returns a refusal as a
 * message, or nothing when the values are acceptable. convertTimePoints turns the time point
 * arguments into seconds and reports a problem when a point has no usable frame. The larger tables
 * hold one command line per row with its expected outcome.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "cli/options.h"

namespace vowelstart {
namespace {

// One command line and what parsing must make of it. The settings are compared even for an
// unusable line, since values read before the failure are kept. wavFile and timePoints are
// compared only for a usable one, so unusable rows leave them empty.
struct ParseCase {
  const char* name;
  std::vector<std::string> args;  // after the program name
  bool usable;
  Settings settings;
  std::string wavFile;
  std::vector<std::string> timePoints;
};

// Builds the expected settings from the defaults, so a row names only what its options change. The
// plain function pointer accepts lambdas as long as they capture nothing.
Settings with(void (*change)(Settings&)) {
  Settings settings;
  change(settings);
  return settings;
}

class ParseOptionsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOptionsTest, FillsSettingsAndPositionalArguments) {
  const ParseCase& c = GetParam();
  // parseOptions takes the whole argument list, with the program name in front.
  std::vector<std::string> args = {"vowelstart"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ParsedOptions parsed = parseOptions(args);
  ASSERT_EQ(parsed.usable, c.usable);
  const Settings& s = parsed.commandLine.settings;
  EXPECT_EQ(s.toolDir, c.settings.toolDir);
  EXPECT_EQ(s.analysis.features.frameLength, c.settings.analysis.features.frameLength);
  EXPECT_EQ(s.analysis.features.framePeriod, c.settings.analysis.features.framePeriod);
  EXPECT_EQ(s.analysis.features.mfccDim, c.settings.analysis.features.mfccDim);
  // NaN is unequal to itself, so EXPECT_EQ would fail even on the right result.
  if (std::isnan(c.settings.analysis.search.thresholdCoef)) {
    EXPECT_TRUE(std::isnan(s.analysis.search.thresholdCoef));
  } else {
    EXPECT_EQ(s.analysis.search.thresholdCoef, c.settings.analysis.search.thresholdCoef);
  }
  EXPECT_EQ(s.analysis.search.searchRange1, c.settings.analysis.search.searchRange1);
  EXPECT_EQ(s.analysis.search.searchRange2, c.settings.analysis.search.searchRange2);
  EXPECT_EQ(s.ppmOutput, c.settings.ppmOutput);
  EXPECT_EQ(s.analysis.refinement, c.settings.analysis.refinement);
  if (c.usable) {
    EXPECT_EQ(parsed.commandLine.wavFile, c.wavFile);
    EXPECT_EQ(parsed.commandLine.timePoints, c.timePoints);
  }
}

// An option's value is the whole next argument, whatever it starts with: -l512 1024 gives 1024,
// and -t -0.5 gives a negative coefficient. The -s options are told apart by their third character
// alone, so -s10 20 sets range 1 to 20, while -s and -s3 are skipped without taking a value. The
// first argument that is neither an option nor a value is the wav file, even when empty, and
// everything after it is a time point. A wav file alone is unusable, yet after options it passes
// without any time point.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseOptionsTest,
    ::testing::Values(
        ParseCase{"PlainRun", {"in.wav", "1.5"}, true, Settings{}, "in.wav", {"1.5"}},
        ParseCase{"NoTimePoint", {"-l", "4096", "in.wav"}, true, Settings{}, "in.wav", {}},
        ParseCase{"OnlyTheLetterCounts",
                  {"-gfoo", "in.wav", "1"},
                  true,
                  with([](Settings& s) { s.ppmOutput = true; }),
                  "in.wav",
                  {"1"}},
        ParseCase{"RefineTakesNoValue",
                  {"-r", "-l", "1024", "in.wav", "1"},
                  true,
                  with([](Settings& s) {
                    s.analysis.refinement = Refinement::standard;
                    s.analysis.features.frameLength = 1024;
                  }),
                  "in.wav",
                  {"1"}},
        ParseCase{"RecommendedIsRefinedShortFramesLowThreshold",
                  {"--recommended", "in.wav", "1"},
                  true,
                  with([](Settings& s) {
                    s.analysis.refinement = Refinement::recommended;
                    s.analysis.features.frameLength = 1024;
                    // One option sets all three values. It has to be spelt in full: --recommend
                    // makes the line unusable.
                    s.analysis.search.thresholdCoef = 0.6f;
                  }),
                  "in.wav",
                  {"1"}},
        ParseCase{"OptionsAfterRecommendedOverrideIt",
                  {"--recommended", "-t", "0.8", "in.wav", "1"},
                  true,
                  with([](Settings& s) {
                    // The threshold is not listed because -t 0.8 is expected to bring it back to
                    // the default.
                    s.analysis.refinement = Refinement::recommended;
                    s.analysis.features.frameLength = 1024;
                  }),
                  "in.wav",
                  {"1"}},
        ParseCase{
            "RecommendedSpeltOutWhole", {"--recommend", "in.wav", "1"}, false, Settings{}, "", {}},
        ParseCase{"ValueNeverFromOwnArgument",
                  {"-l512", "1024", "in.wav"},
                  true,
                  with([](Settings& s) { s.analysis.features.frameLength = 1024; }),
                  "in.wav",
                  {}},
        ParseCase{"BareDashSIgnored", {"-s", "in.wav", "1.0"}, true, Settings{}, "in.wav", {"1.0"}},
        ParseCase{"BareDashSTakesNoValue",
                  {"-s", "50", "in.wav", "1.0"},
                  true,
                  Settings{},
                  "50",
                  {"in.wav", "1.0"}},
        ParseCase{
            "DashSOtherDigitIgnored", {"-s3", "in.wav", "1"}, true, Settings{}, "in.wav", {"1"}},
        ParseCase{"ThirdCharacterOnly",
                  {"-s10", "20", "in.wav", "1"},
                  true,
                  with([](Settings& s) { s.analysis.search.searchRange1 = 20; }),
                  "in.wav",
                  {"1"}},
        ParseCase{"NegativeValueTaken",
                  {"-t", "-0.5", "in.wav", "1"},
                  true,
                  with([](Settings& s) { s.analysis.search.thresholdCoef = -0.5f; }),
                  "in.wav",
                  {"1"}},
        ParseCase{"OptionsAfterWavAreTimePoints",
                  {"in.wav", "1.0", "-g"},
                  true,
                  Settings{},
                  "in.wav",
                  {"1.0", "-g"}},
        ParseCase{"LastOneCounts",
                  {"-t", "0.7", "-l", "2048", "-t", "0.9", "in.wav", "1"},
                  true,
                  with([](Settings& s) {
                    s.analysis.search.thresholdCoef = 0.9f;
                    // The -l between the two -t options stays in force; only the repeated option
                    // is overwritten.
                    s.analysis.features.frameLength = 2048;
                  }),
                  "in.wav",
                  {"1"}},
        ParseCase{"AtoiAndAtofForms",
                  {"-d", "my tools", "-p", " 128abc", "-m", "+12", "-s2", "-3", "-s1", "x", "-t",
                   ".5e1", "in.wav"},
                  true,
                  with([](Settings& s) {
                    // The directory keeps its blank, since -d is not read as a number. Elsewhere
                    // reading skips leading blanks and stops at the first character that does not
                    // fit: ' 128abc' gives 128, 'x' gives 0 and '.5e1' gives 0.5 * 10 = 5. The -3
                    // after -s2 is its value, not an option.
                    s.toolDir = "my tools";
                    s.analysis.features.framePeriod = 128;
                    s.analysis.features.mfccDim = 12;
                    s.analysis.search.searchRange2 = -3;
                    s.analysis.search.searchRange1 = 0;
                    s.analysis.search.thresholdCoef = 5.0f;
                  }),
                  "in.wav",
                  {}},
        ParseCase{"IntegersSaturate",
                  {"-l", "99999999999", "-p", "-99999999999", "x"},
                  true,
                  with([](Settings& s) {
                    // Both values lie outside 32 bits and are held at the nearest limit. Wrapped
                    // instead, 99999999999 would turn into the plausible 1215752191.
                    s.analysis.features.frameLength = INT_MAX;
                    s.analysis.features.framePeriod = INT_MIN;
                  }),
                  "x",
                  {}},
        ParseCase{"CoefficientBeyondFloat",
                  {"-t", "1e39", "x"},
                  true,
                  with([](Settings& s) { s.analysis.search.thresholdCoef = INFINITY; }),
                  "x",
                  {}},
        ParseCase{"EmptyArgumentIsTheWavFile", {"", "1"}, true, Settings{}, "", {"1"}},
        ParseCase{"TooFewArguments", {"in.wav"}, false, Settings{}, "", {}},
        ParseCase{"UnknownLetterKeepsEarlierValues",
                  {"-p", "128", "-x", "in.wav", "1"},
                  false,
                  with([](Settings& s) { s.analysis.features.framePeriod = 128; }),
                  "",
                  {}},
        ParseCase{"UpperCaseRejected", {"-G", "in.wav", "1"}, false, Settings{}, "", {}},
        ParseCase{"NoWavFileLeft",
                  {"-g", "-g"},
                  false,
                  with([](Settings& s) { s.ppmOutput = true; }),
                  "",
                  {}},
        ParseCase{"ValueMissing",
                  {"-g", "-t"},
                  false,
                  with([](Settings& s) { s.ppmOutput = true; }),
                  "",
                  {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// A value whose text is not wholly a number still counts as atoi or atof
// reads it; the run then says what it read. -d is text and never checked.
TEST(ParseOptions, NotesEveryValueThatIsNotWhollyANumber) {
  // Blanks around a number and a leading plus sign do not spoil it, so ' 1024 ', '+3' and '-.5e1'
  // leave no note. The -t 0.8.1 is noted although the later -t replaces its value.
  const ParsedOptions parsed =
      parseOptions({"vowelstart", "-d", "12x", "-l", " 1024 ", "-p", "128abc", "-m", "", "-s1",
                    "99999999999", "-s2", "+3", "-t", "0.8.1", "-t", "-.5e1", "in.wav", "1"});
  ASSERT_TRUE(parsed.usable);
  EXPECT_EQ(parsed.commandLine.settings.toolDir, "12x");
  // Notes follow the order of the command line and show the value after conversion, so the
  // saturated -s1 appears as 2147483647.
  EXPECT_EQ(parsed.commandLine.numberWarnings,
            (std::vector<std::string>{"-p value '128abc' read as 128", "-m value '' read as 0",
                                      "-s1 value '99999999999' read as 2147483647",
                                      "-t value '0.8.1' read as 0.8"}));
  // Without -d the directory is left without a value, which is not the same as an empty text.
  EXPECT_FALSE(parseOptions({"vowelstart", "in.wav", "1"}).commandLine.settings.toolDir);
}

// --channel's refusal names the value as it was typed, without the name of
// a function of ours; the other settings' refusals are as they were.
struct RefusedChannelCase {
  const char* name;
  // These go between the program name and a fixed wav file and time point, so the line as a whole
  // stays usable.
  std::vector<std::string> options;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's own
// namespace. Failure output then shows the case's name instead of the struct's raw bytes.
void PrintTo(const RefusedChannelCase& c, std::ostream* out) { *out << c.name; }

class RefusedChannel : public ::testing::TestWithParam<RefusedChannelCase> {};

TEST_P(RefusedChannel, IsNamedAsTyped) {
  std::vector<std::string> args = {"vowelstart"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  args.insert(args.end(), {"in.wav", "1"});
  const ParsedOptions parsed = parseOptions(args);
  // A bad channel is no parsing error: the line must come out usable, and the refusal is left to
  // checkSettings.
  ASSERT_TRUE(parsed.usable);
  // The result is optional, and an empty optional equals no string, so a missing refusal fails
  // here too.
  EXPECT_EQ(checkSettings(parsed.commandLine.settings), GetParam().message);
}

// The order of the checks decides which refusal is returned: frame length, then channel, then
// search ranges. With -l 0 the frame length is named although the channel is bad too. With -s2 6
// above -s1 5 a bad channel still comes first, and only a good one, 2, lets the range message
// through. The channel's text is repeated unchanged, so ' -2' leaves two blanks in the message.
INSTANTIATE_TEST_SUITE_P(
    CheckSettings, RefusedChannel,
    ::testing::Values(
        RefusedChannelCase{
            "NotANumber", {"--channel", "abc"}, "--channel abc: channels count from 1 to 65535"},
        RefusedChannelCase{"Beyond32Bits",
                           {"--channel", "99999999999"},
                           "--channel 99999999999: channels count from 1 to 65535"},
        RefusedChannelCase{
            "Zero", {"--channel", "0"}, "--channel 0: channels count from 1 to 65535"},
        RefusedChannelCase{
            "Negative", {"--channel", " -2"}, "--channel  -2: channels count from 1 to 65535"},
        RefusedChannelCase{"BeyondTheLast",
                           {"--channel", "65536"},
                           "--channel 65536: channels count from 1 to 65535"},
        RefusedChannelCase{"TheLastGiven",
                           {"--channel", "abc", "--channel", "0x"},
                           "--channel 0x: channels count from 1 to 65535"},
        // Refused settings before the channel are named first, as ever.
        RefusedChannelCase{"FrameLengthFirst",
                           {"--channel", "abc", "-l", "0"},
                           "checkSettings(): -l 0: the frame length must be at least 1"},
        RefusedChannelCase{"SearchAfter",
                           {"-s1", "5", "-s2", "6", "--channel", "abc"},
                           "--channel abc: channels count from 1 to 65535"},
        RefusedChannelCase{"SearchWithAGoodChannel",
                           {"-s1", "5", "-s2", "6", "--channel", "2"},
                           "checkSettings(): -s2 6: must not exceed -s1 5"}),
    [](const ::testing::TestParamInfo<RefusedChannelCase>& info) { return info.param.name; });

TEST(CheckSettings, AcceptsTheDefaultsAndEmptyRanges) {
  EXPECT_EQ(checkSettings(Settings{}), std::nullopt);
  Settings negativeRanges;
  // Negative ranges are accepted as long as -s2 does not exceed -s1, and -9 is below -4.
  negativeRanges.analysis.search.searchRange1 = -4;
  negativeRanges.analysis.search.searchRange2 = -9;
  EXPECT_EQ(checkSettings(negativeRanges), std::nullopt);
  Settings equalRanges;
  // Equal values are the limit of that rule and still pass.
  equalRanges.analysis.search.searchRange1 = equalRanges.analysis.search.searchRange2 = 1073741823;
  EXPECT_EQ(checkSettings(equalRanges), std::nullopt);
}

TEST(ConvertTimePoints, ConvertsAsAtofAndRefusesPointsWithoutAFrame) {
  const Settings settings;
  // An unreadable point keeps its place as 0.0, so seconds stays in step with the arguments.
  const TimePoints good = convertTimePoints({"1.5", "abc", " -0.25x", "1e2"}, settings);
  EXPECT_EQ(good.problem, std::nullopt);
  EXPECT_EQ(good.seconds, (std::vector<double>{1.5, 0.0, -0.25, 100.0}));
  EXPECT_EQ(good.numberWarnings, (std::vector<std::string>{"time point 'abc' read as 0",
                                                           "time point ' -0.25x' read as -0.25"}));
  // Reading stops at the comma, so '1,5' becomes 1. Options are not recognized here: '-l' is a
  // point read as 0.
  EXPECT_EQ(
      convertTimePoints({"1,5", "0.22abc", "-l", " 2 "}, settings).numberWarnings,
      (std::vector<std::string>{"time point '1,5' read as 1", "time point '0.22abc' read as 0.22",
                                "time point '-l' read as 0"}));

  const TimePoints refused = convertTimePoints({"1", "inf", "nan"}, settings);
  // The message names the first offending point, 'inf', although 'nan' follows it.
  EXPECT_EQ(refused.problem, "convertTimePoints(): time point 'inf' is not a finite number");

  // At period 256, 12464000 s is frame 2147183593, which with 100 added
  // still fits 32 bits; 12500000 s is frame 2153320312, which does not.
  EXPECT_EQ(convertTimePoints({"12464000", "-12464000"}, settings).problem, std::nullopt);
  EXPECT_TRUE(convertTimePoints({"12500000"}, settings).problem.has_value());
  // The limit holds on the negative side as well: this frame would be near -2153320312, below the
  // 32-bit minimum of -2147483648.
  EXPECT_TRUE(convertTimePoints({"-12500000"}, settings).problem.has_value());
}

}  // namespace
}  // namespace vowelstart
