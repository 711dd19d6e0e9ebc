// The WAV reader on files built in memory: every accepted layout with the
// floats it must give, and hostile bytes that it must survive.
#include "tools/wav/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "wav_fixture.h"

namespace {

using namespace wav_fixture;
using vowelstart::wav::readWavHeader;
using vowelstart::wav::WavChannelReader;
using vowelstart::wav::WavError;
using vowelstart::wav::WavHeader;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// What one pass over a channel gave: either an error with nothing else set, or the samples and the
// place of the first non-finite one.
struct ReadResult {
  std::string error;  // empty when the header was accepted
  std::vector<float> samples;
  std::optional<double> nonFiniteSecond;
};

// Parses the header and then reads the channel from the same stream, which the parser has left
// where the reader goes on. Blocks are joined until one comes back empty, so the tests compare
// whole channels whatever the block size.
ReadResult readChannel(const std::string& bytes, std::uint16_t channel) {
  std::istringstream in(bytes);
  auto parsed = readWavHeader(in);
  if (const auto* failure = std::get_if<WavError>(&parsed)) return {failure->message, {}, {}};
  const WavHeader& header = std::get<WavHeader>(parsed);
  // Checked before the reader is made, so a damaged header that claims too few channels ends as an
  // ordinary error result.
  if (channel >= header.format.channelCount) return {"no such channel", {}, {}};
  WavChannelReader reader(in, header, channel);
  ReadResult result;
  std::vector<float> block;
  while (reader.readBlock(block) > 0)
    result.samples.insert(result.samples.end(), block.begin(), block.end());
  // Asked after the last block, so that it speaks for the whole channel.
  result.nonFiniteSecond = reader.firstNonFiniteSecond();
  return result;
}

struct AcceptedCase {
  const char* name;
  std::string file;
  std::uint16_t channel;  // 0-based
  std::vector<float> expected;
};

// Climbs through the 16-bit range and starts over: index 0 gives -32768, 65535 gives 32767, 65536
// gives -32768 again. A block lost, repeated or swapped therefore shows in the comparison.
std::vector<int> ramp(int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(i % 65536 - 32768);
  return values;
}

// Exact for 16-bit values, since a float holds every integer of that size.
std::vector<float> asFloats(const std::vector<int>& values) {
  return {values.begin(), values.end()};
}

// Three frames of 4 bytes: the first channel is 1, 2, 3 and the second -1, -2, -3, so a mix-up of
// channels changes the sign.
const std::string kStereoFrames = pcm16({1, -1, 2, -2, 3, -3});

std::vector<AcceptedCase> acceptedCases() {
  // Expected values are on the 16-bit scale. 8-bit samples lose their offset of 128 and are
  // multiplied by 256: 0xFF gives 127 * 256 = 32512. 24-bit ones are divided by 256, 32-bit ones
  // by 65536, where 0x7FFFFFFF rounds up to 32768 as a float. Float samples are multiplied by
  // 32768, and 2.0 stays 65536. Of the 4-byte stereo frames, 10 bytes hold two and 7 bytes hold
  // one; the rest is dropped even where the wanted channel's sample is complete.
  return {
      {"Pcm16", mono16({0, 1000, -32768, 32767}), 0, {0, 1000, -32768, 32767}},
      {"Pcm8IsUnsignedAroundHalf",
       riff({fmt(1, 1, 8), data(std::string("\x80\x00\xFF\x81", 4))}),
       0,
       {0, -32768, 32512, 256}},
      {"Pcm24",
       riff({fmt(1, 1, 24), data(le24(256) + le24(-8388608) + le24(8388607) + le24(-1))}),
       0,
       {1, -32768, 32767.99609375f, -0.00390625f}},
      {"Pcm32",
       riff({fmt(1, 1, 32), data(le32(65536000) + le32(0x80000000u) + le32(1) + le32(0x7FFFFFFF))}),
       0,
       {1000, -32768, 1.0f / 65536, 32768}},
      {"Float32IsScaledNotClipped",
       riff({fmt(3, 1, 32), data(float32({0.5f, -1.0f, 1000.0f / 32768, 2.0f}))}),
       0,
       {16384, -32768, 1000, 65536}},
      {"ExtensiblePcmSecondChannel",
       riff({{"fmt ", extensibleFmtBody(1, 2, 16)}, data(kStereoFrames)}),
       1,
       {-1, -2, -3}},
      {"ExtensibleFloat",
       riff({{"fmt ", extensibleFmtBody(3, 1, 32)}, data(float32({-0.5f}))}),
       0,
       {-16384}},
      {"LongerFmtChunk", riff({{"fmt ", fmtBody(1, 1, 16) + le16(0)}, data(pcm16({7}))}), 0, {7}},
      {"OddUnknownChunksArePadded",
       riff({{"LIST", "abc"}, fmt(1, 1, 16), {"junk", "x"}, data(pcm16({5, 6}))}),
       0,
       {5, 6}},
      {"ThirdOfThreeChannels", riff({fmt(1, 3, 16), data(pcm16({1, 2, 3, 4, 5, 6}))}), 2, {3, 6}},
      {"DataEndsBeforeItsSize",
       riff({fmt(1, 1, 16), {"data", pcm16({1, 2, 3}), 100}}),
       0,
       {1, 2, 3}},
      {"StreamingSizeReadsToTheEnd",
       riff({fmt(1, 1, 16), {"data", pcm16({4, 5}), 0xFFFFFFFF}}),
       0,
       {4, 5}},
      {"TrailingPartialFrameIsDropped",
       riff({fmt(1, 2, 16), {"data", kStereoFrames.substr(0, 10), {}, false}}),
       0,
       {1, 2}},
      {"TruncatedMidFrameIsDropped",
       riff({fmt(1, 2, 16), {"data", kStereoFrames.substr(0, 7), 0xFFFFFFFF, false}}),
       1,
       {-1}},
      {"DataSizeStopsBeforeLaterChunks",
       riff({fmt(1, 1, 16), data(pcm16({8, 9})), {"LIST", pcm16({10, 11})}}),
       0,
       {8, 9}},
      {"EmptyData", riff({fmt(1, 1, 16), data("")}), 0, {}},
      {"SeveralBlocks", mono16(ramp(100000)), 0, asFloats(ramp(100000))},
  };
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }

class AcceptedFile : public testing::TestWithParam<AcceptedCase> {};

// The comparison is exact, with no tolerance, so the expected floats must be the very values the
// conversion yields. The error is asserted first because a refused file has no samples worth
// comparing.
TEST_P(AcceptedFile, GivesTheChannelOnThe16BitScale) {
  const AcceptedCase& c = GetParam();
  const ReadResult result = readChannel(c.file, c.channel);
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.samples, c.expected);
  EXPECT_EQ(result.nonFiniteSecond, std::nullopt);
}

// The case name becomes part of the test name, so it must be unique within the suite and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(WavFile, AcceptedFile, testing::ValuesIn(acceptedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// NaN and infinite samples, and those that become infinite on the 16-bit
// scale, are handed out as 0 and the first is placed, so that the caller
// can refuse the recording; samples of other channels do not count.
struct NonFiniteCase {
  const char* name;
  std::string file;
  std::uint16_t channel;
  std::vector<float> expected;
  // Frame index divided by the sample rate; nullopt when the channel read has no such sample.
  std::optional<double> firstSecond;
};

void PrintTo(const NonFiniteCase& c, std::ostream* out) { *out << c.name; }

class NonFiniteSample : public testing::TestWithParam<NonFiniteCase> {};

// Zeros in the output matter to the check itself: a NaN left in the samples would compare unequal
// even to a NaN expected there.
TEST_P(NonFiniteSample, IsReadAsZeroAndPlaced) {
  const NonFiniteCase& c = GetParam();
  const ReadResult result = readChannel(c.file, c.channel);
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.samples, c.expected);
  EXPECT_EQ(result.nonFiniteSecond, c.firstSecond);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The fixture's rate is 44100, so the sample at index 1 is placed at 1.0 / 44100. 3e38 is still a
// finite float, but times 32768 it passes the largest one, about 3.4e38; 1e300 is finite only as a
// double. Places count frames, not samples: in SecondChannel the NaN is the fourth value stored
// but belongs to frame 1.
INSTANTIATE_TEST_SUITE_P(
    WavFile, NonFiniteSample,
    testing::Values(
        NonFiniteCase{"Float32NaN",
                      riff({fmt(3, 1, 32), data(float32({0.5f, kNaN, 0.25f}))}),
                      0,
                      {16384, 0, 8192},
                      1.0 / 44100},
        NonFiniteCase{"Float32Infinities",
                      riff({fmt(3, 1, 32), data(float32({kInfinity, -kInfinity}))}),
                      0,
                      {0, 0},
                      0.0},
        NonFiniteCase{"Float32BeyondTheScale",
                      riff({fmt(3, 1, 32), data(float32({0, 0, 0, 3e38f}))}),
                      0,
                      {0, 0, 0, 0},
                      3.0 / 44100},
        NonFiniteCase{"Float64OutOfFloatRange",
                      riff({fmt(3, 1, 64), data(float64({0.25, 1000.0 / 32768, 1e300, -1e300}))}),
                      0,
                      {8192, 1000, 0, 0},
                      2.0 / 44100},
        NonFiniteCase{"Float64NaN", riff({fmt(3, 1, 64), data(float64({NAN}))}), 0, {0}, 0.0},
        NonFiniteCase{"OtherChannelsNaNIsNotRead",
                      riff({fmt(3, 2, 32), data(float32({0.5f, kNaN, 0.5f, kNaN}))}),
                      0,
                      {16384, 16384},
                      std::nullopt},
        NonFiniteCase{"SecondChannel",
                      riff({fmt(3, 2, 32), data(float32({0.5f, 0.5f, 0.5f, kNaN}))}),
                      1,
                      {16384, 0},
                      1.0 / 44100}),
    [](const auto& info) { return std::string(info.param.name); });

// Placed counting the frames skipped before it.
TEST(WavFile, ANonFiniteSampleAfterASkipIsPlacedFromTheStart) {
  std::vector<float> values(5000, 0.1f);
  // Lies 321 frames past the skip below, so a reader that counted from the skip's end would report
  // 321 / 44100.
  values[4321] = -kInfinity;
  std::istringstream in(riff({fmt(3, 1, 32), data(float32(values))}));
  const WavHeader header = std::get<WavHeader>(readWavHeader(in));
  WavChannelReader reader(in, header, 0);
  ASSERT_EQ(reader.skipFrames(4000), 4000u);
  std::vector<float> block;
  // The blocks themselves are of no interest; reading them all is what brings the reader to the
  // bad sample.
  while (reader.readBlock(block) > 0) {
  }
  EXPECT_EQ(reader.firstNonFiniteSecond(), 4321.0 / 44100);
}

TEST(WavFile, NamesTheSampleFormat) {
  std::istringstream in(riff({{"fmt ", extensibleFmtBody(1, 2, 24)}, data("")}));
  const auto parsed = readWavHeader(in);
  ASSERT_TRUE(std::holds_alternative<WavHeader>(parsed));
  const auto& format = std::get<WavHeader>(parsed).format;
  EXPECT_EQ(format.encoding, vowelstart::wav::SampleEncoding::signedPcm24);
  EXPECT_EQ(format.channelCount, 2);
  EXPECT_EQ(format.sampleRate, 44100u);
  // Two channels of 3 bytes each.
  EXPECT_EQ(format.bytesPerFrame, 6);
}

// The fuzzer starts from these; a seed the reader refuses would leave the
// sample conversion to chance. Only the cut header is there to be refused.
TEST(WavFile, AcceptsEveryFuzzSeedButTheCutHeader) {
  // Counts the seeds read with success, so that an empty or wrong folder cannot pass by having
  // nothing to check.
  std::size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(WAV_SEEDS_DIR)) {
    const std::string bytes = vowelstart::test_support::readFile(entry.path());
    if (entry.path().filename().string().find("header_cut") != std::string::npos) {
      std::istringstream in(bytes);
      const auto parsed = readWavHeader(in);
      ASSERT_TRUE(std::holds_alternative<WavError>(parsed)) << entry.path();
      EXPECT_TRUE(std::get<WavError>(parsed).cutShort) << entry.path();
      // A cut header is not counted as a seed, so the minimum below is met by readable files
      // alone.
      continue;
    }
    const ReadResult result = readChannel(bytes, 0);
    EXPECT_EQ(result.error, "") << entry.path();
    EXPECT_FALSE(result.samples.empty()) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 6u);
}

// A file cut anywhere before the data chunk's first byte is refused; cut
// inside a chunk (any byte past the RIFF header but the fmt chunk's last),
// as cut short.
TEST(WavFile, EveryCutOfTheHeaderIsRefused) {
  const std::string file = mono16({1, 2});
  // 44 is the offset of the first sample: 12 bytes of RIFF header, 8 + 16 of fmt chunk, 8 of data
  // chunk header. At 12 and 36 the cut falls between chunks, so nothing is cut short there, while
  // 13 to 35 and 37 to 43 end inside a chunk or its header.
  for (std::size_t length = 0; length < 44; ++length) {
    std::istringstream in(file.substr(0, length));
    const auto parsed = readWavHeader(in);
    ASSERT_TRUE(std::holds_alternative<WavError>(parsed)) << length;
    EXPECT_EQ(std::get<WavError>(parsed).cutShort, length > 12 && length != 36) << length;
  }
}

// Every cut of a valid file is refused or read as a prefix of its samples.
TEST(WavFile, EveryTruncationIsRefusedOrAPrefix) {
  // The odd-sized LIST chunk and the longer extensible fmt chunk put padding and extra fields in
  // the way of the cuts.
  const std::string file =
      riff({{"LIST", "abc"}, {"fmt ", extensibleFmtBody(1, 2, 16)}, data(kStereoFrames)});
  const std::vector<float> full = {1, 2, 3};
  // The last round takes the whole file, uncut.
  for (std::size_t length = 0; length <= file.size(); ++length) {
    const ReadResult result = readChannel(file.substr(0, length), 0);
    if (!result.error.empty()) continue;
    // Must stop the test when it fails: std::equal below reads as many values from `full` as there
    // are samples, and would run past its end.
    ASSERT_LE(result.samples.size(), full.size()) << length;
    EXPECT_TRUE(std::equal(result.samples.begin(), result.samples.end(), full.begin())) << length;
  }
  // Keeps the loop honest, since a reader that refused every length would pass it.
  EXPECT_EQ(readChannel(file, 0).samples, full);
}

// Random damage to the header must never crash or read out of bounds (the
// sanitizer build checks the latter); whatever is read comes in whole frames.
TEST(WavFile, SurvivesDamagedHeaders) {
  const std::string original = riff({{"fmt ", extensibleFmtBody(1, 2, 16)}, data(kStereoFrames)});
  // A fixed seed repeats the same damage on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20261216);
  std::uniform_int_distribution<std::size_t> position(0, original.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string damaged = original;
    // Hits may fall on the same byte or write the value already there, so some trials change fewer
    // than three bytes. The sample data can be hit as well as the header.
    for (int hit = 0; hit < 3; ++hit) damaged[position(random)] = static_cast<char>(byte(random));
    const ReadResult result = readChannel(damaged, 0);
    // A sample takes at least one byte of the file, so more samples than bytes would mean that a
    // false size had been believed. A refused file passes with none.
    EXPECT_LE(result.samples.size(), damaged.size());
  }
}

}  // namespace
