#include "samples/recording_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "common/run_failure.h"
#include "core/parameters.h"
#include "files.h"
#include "in_process/in_process.h"
#include "samples/point_samples.h"
#include "samples/report_picture.h"
#include "samples/start_refiner.h"
#include "tools/wav/wav_input.h"
#include "wav_fixture.h"

namespace vowelstart {
namespace {

using test_support::ScratchDir;
using test_support::writeFile;

// 2 s of a gliding tone with a little noise, 16-bit mono at `rate`.
std::string recordingAt(std::uint32_t rate) {
  std::vector<int> samples(2 * rate);
  std::uint32_t noise = 12345;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    noise = noise * 1664525u + 1013904223u;
    samples[n] =
        static_cast<int>(std::lround(9000 * std::sin(2 * std::numbers::pi * (150 + 40 * t) * t))) +
        static_cast<int>(noise >> 28) - 8;
  }
  using namespace wav_fixture;
  return riff({{"fmt ", fmtBody(1, 1, 16, rate)}, data(pcm16(samples))});
}

// The samples first .. first + count - 1 as a report read them on their own:
// the recording opened, skipped to the first, read; silence outside it.
std::vector<float> readOnTheirOwn(const std::string& path, std::int64_t first, std::size_t count) {
  std::vector<float> out(count, 0.0f);
  const std::int64_t from = std::max<std::int64_t>(first, 0);
  const std::int64_t end = first + static_cast<std::int64_t>(count);
  if (from >= end) return out;
  wav::WavInput input(path, 1);
  if (input.reader().skipFrames(static_cast<std::uint64_t>(from)) !=
      static_cast<std::uint64_t>(from))
    return out;
  std::vector<float> block;
  std::int64_t at = from;
  while (at < end) {
    const std::size_t read = input.reader().readBlock(block);
    if (read == 0) break;
    for (std::size_t i = 0; i < read && at < end; ++i, ++at)
      out[static_cast<std::size_t>(at - first)] = block[i];
  }
  return out;
}

class OneRead : public ::testing::TestWithParam<std::uint32_t> {};

// Stretches read together in one pass, overlapping, touching, apart, before
// the start and past the end, are the samples that reads of their own give:
// to the bit, resampled or not.
TEST_P(OneRead, GivesTheSamplesOfReadsOfTheirOwn) {
  const ScratchDir dir;
  const std::string path = (dir.path() / "r.wav").string();
  writeFile(path, recordingAt(GetParam()));
  const std::int64_t length = 2 * 44100;  // at 44.1 kHz
  const std::vector<SampleRange> ranges = {{-500, 300},
                                           {1000, 5000},
                                           {4000, 9000},
                                           {9000, 9100},
                                           {30000, 31000},
                                           {30500, 30600},
                                           {60000, 75000},
                                           {length - 200, length + 300},
                                           {length + 10, length + 50},
                                           {-100, -10}};
  const RecordingSamples samples(path, 1, ranges);
  for (const SampleRange& range : ranges) {
    const auto count = static_cast<std::size_t>(range.end - range.first);
    EXPECT_EQ(samples.stretch(range.first, count), readOnTheirOwn(path, range.first, count))
        << range.first << " .. " << range.end;
  }
  // -r's view: the first stretch that overlaps, cut to the recording.
  const std::optional<RecordingSamples::Overlap> overlap = samples.overlapping({-50, 2000});
  ASSERT_TRUE(overlap);
  EXPECT_EQ(overlap->first, 0);
  EXPECT_EQ(std::vector<float>(overlap->samples.begin(), overlap->samples.end()),
            readOnTheirOwn(path, 0, 300));
  EXPECT_FALSE(samples.overlapping({20000, 25000}));
}

// The features' own pass over the recording hands on every sample it reads:
// taken from it, the stretches are whole, and those a read of their own
// gives, so nothing is read again.
TEST_P(OneRead, IsTheFeaturesOwnPass) {
  const ScratchDir dir;
  const std::string path = (dir.path() / "r.wav").string();
  writeFile(path, recordingAt(GetParam()));
  const std::int64_t length = 2 * 44100;
  const std::vector<SampleRange> ranges = {
      {-500, 300}, {20000, 30000}, {25000, 40000}, {length - 100, length + 4000}};
  SampleCollector collector(path, ranges);
  InProcessFeatures features{FeatureParams{}};
  const MFCCFrames frames = features.make(
      path, nullptr,
      [&](std::int64_t first, std::span<const float> block) { collector.take(first, block); });
  EXPECT_GT(frames.frameCount, 0);
  ASSERT_TRUE(collector.complete());
  const RecordingSamples taken = collector.samples();
  const RecordingSamples read(path, 1, ranges);
  for (const SampleRange& range : ranges) {
    const auto count = static_cast<std::size_t>(range.end - range.first);
    EXPECT_EQ(taken.stretch(range.first, count), read.stretch(range.first, count))
        << range.first << " .. " << range.end;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, OneRead, ::testing::Values(44100u, 16000u));

TEST(RecordingSamples, SamplesNotReadAreAFailureNamingTheFile) {
  const ScratchDir dir;
  const std::string path = (dir.path() / "r.wav").string();
  writeFile(path, recordingAt(44100));
  const RecordingSamples samples(path, 1, {{1000, 2000}});
  EXPECT_EQ(samples.stretch(1000, 1000).size(), 1000u);
  try {
    samples.stretch(1500, 1000);
    FAIL() << "read beyond the stretch";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), path + ": samples 1500 to 2500 were not read");
  }
}

// A recording that could not be read: its problem for every stretch within
// it; what lies wholly before its start is silence all the same.
TEST(RecordingSamples, UnreadableGivesItsProblem) {
  const RecordingSamples samples = RecordingSamples::unreadable("x.wav: not a WAV file");
  EXPECT_EQ(samples.stretch(-400, 300), std::vector<float>(300, 0.0f));
  try {
    samples.stretch(0, 10);
    FAIL() << "no problem";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "x.wav: not a WAV file");
  }
  EXPECT_FALSE(samples.overlapping({0, 10}));
}

TEST(RecordingSamples, AnUnreadableRecordingFailsWithTheReadersMessage) {
  const ScratchDir dir;
  const std::string path = (dir.path() / "r.wav").string();
  writeFile(path, "not a recording");
  try {
    RecordingSamples(path, 1, {{0, 100}});
    FAIL() << "read";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind(path + ": ", 0), 0u) << failure.what();
  }
}

// 0.5 s of silence, then 0.5 s of a vowel (150 Hz and its harmonics), at 16 kHz.
std::string pauseThenVowel() {
  constexpr std::uint32_t kRate = 16000;
  std::vector<int> samples(kRate);
  for (std::size_t n = kRate / 2; n < samples.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    double sum = 0;
    for (int k = 1; k <= 10; ++k) sum += std::sin(2 * std::numbers::pi * 150 * k * t) / k;
    samples[n] = static_cast<int>(std::lround(5000 * sum));
  }
  using namespace wav_fixture;
  return riff({{"fmt ", fmtBody(1, 1, 16, kRate)}, data(pcm16(samples))});
}

// A start the refinement moves far back, to the vowel's onset after the
// pause, lies outside a narrow search range: the samples read for the
// report still hold its picture.
TEST(PointSamples, HoldThePictureOfAStartTheRefinementMoved) {
  const ScratchDir dir;
  const std::string path = (dir.path() / "r.wav").string();
  writeFile(path, pauseThenVowel());
  const double pointSec = 0.6;
  SearchParams search;
  search.searchRange1 = 2;
  search.searchRange2 = 2;
  const FeatureParams features;
  const RecordingSamples samples =
      readPointSamples(path, {pointSec}, features, search, Refinement::recommended, true);
  const StartRefiner refiner(samples, Refinement::recommended);
  const double frameSec = features.framePeriod / 44100.0;
  double earliest = pointSec;
  for (int frame = -search.searchRange1 - 1; frame <= search.searchRange1; ++frame) {
    const double foundSec = pointSec + frame * frameSec;
    const double startSec = refiner.refine(foundSec, pointSec);
    earliest = std::min(earliest, startSec);
    const double firstSec = pictureFirstSec(startSec);
    const ReportPicture once = reportPicture(samples, firstSec);
    const ReportPicture own = reportPicture(path, firstSec);
    EXPECT_EQ(once.levels, own.levels) << foundSec;
    EXPECT_EQ(once.sound, own.sound) << foundSec;
  }
  EXPECT_LT(earliest, 0.52);  // moved to the vowel's onset
}

}  // namespace
}  // namespace vowelstart
