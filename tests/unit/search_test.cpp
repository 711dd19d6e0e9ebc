#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "search/find_vowel_start.h"

namespace vowelstart {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Frames of mfccDim values each, taken from `values` (frame after frame;
// values after the last whole frame are dropped).
MFCCFrames framesFromValues(std::vector<float> values, int mfccDim) {
  MFCCFrames frames;
  frames.mfccDim = mfccDim;
  frames.frameCount = static_cast<std::int32_t>(values.size() / static_cast<std::size_t>(mfccDim));
  if (frames.frameCount > 0) {
    auto block = std::make_shared<std::vector<float>>(std::move(values));
    frames.values = std::shared_ptr<const float>(block, block->data());
  }
  return frames;
}

// One coefficient per frame, so a distance is an absolute difference.
MFCCFrames oneCoefficientFrames(const std::vector<float>& values) {
  return framesFromValues(values, 1);
}

Settings exampleSettings() {
  Settings settings;
  settings.mfccDim = 1;
  settings.searchRange1 = 3;
  settings.searchRange2 = 1;
  return settings;
}

std::string printed(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", seconds);
  return text;
}

struct SearchCase {
  const char* name;
  std::vector<float> values;
  double pointSec;
  int range1;
  int range2;
  float coefficient;
  std::int32_t startFrame;
  std::string startSec;
  std::int32_t rows;
  std::int32_t cols;
};

class FindVowelStartTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindVowelStartTest, ChoosesTheFrameWithTheMostVotes) {
  const SearchCase& c = GetParam();
  Settings settings = exampleSettings();
  settings.searchRange1 = c.range1;
  settings.searchRange2 = c.range2;
  settings.thresholdCoef = c.coefficient;
  Matrix distances = allocMatrix(2 * c.range1, 2 * c.range2);
  const SearchResult result =
      findVowelStart(c.pointSec, oneCoefficientFrames(c.values), settings, distances, nullptr);
  EXPECT_EQ(result.startFrame, c.startFrame);
  EXPECT_EQ(printed(result.startSec), c.startSec);
  EXPECT_EQ(result.startSec,
            static_cast<double>(static_cast<long double>(256LL * c.startFrame) / 44100));
  EXPECT_EQ(result.rows, c.rows);
  EXPECT_EQ(result.cols, c.cols);
}

const std::vector<float> kBoundary = {5, 5, 5, 0, 0, 0, 0, 0, 0, 0};
const std::vector<float> kTen = std::vector<float>(10, 2.0f);

INSTANTIATE_TEST_SUITE_P(
    Examples, FindVowelStartTest,
    ::testing::Values(
        SearchCase{"ClearBoundary", kBoundary, 0.03, 3, 1, 0.8f, 2, "0.011610", 6, 2},
        SearchCase{"NoDifferenceTieToEarlierRow", kTen, 0.03, 3, 1, 0.8f, 4, "0.023220", 6, 2},
        SearchCase{"NoBoundaryBeforeThePoint",
                   {0, 0, 0, 0, 0, 0, 0, 9, 9, 9},
                   0.03,
                   3,
                   1,
                   0.8f,
                   4,
                   "0.023220",
                   6,
                   2},
        // Frames 2..7 against 3..6: column 3 (20 0 10 10 10 10, threshold 8)
        // votes for frame 2, columns 4, 5 and 6 (threshold 8/3) for frame 3.
        SearchCase{"MostVotesBeatAnEarlierVote",
                   {0, 0, 20, 0, 10, 10, 10, 10, 10, 10},
                   0.03,
                   3,
                   2,
                   0.8f,
                   3,
                   "0.017415",
                   6,
                   4},
        SearchCase{"EqualityStopsTheWalk",
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 3},
                   0.07,
                   2,
                   1,
                   1.0f,
                   10,
                   "0.058050",
                   4,
                   2},
        SearchCase{"NegativeTime", kBoundary, -0.05, 3, 1, 0.8f, 0, "0.000000", -5, -7},
        SearchCase{"NegativeTimeDefaultRanges", std::vector<float>(92, 1.0f), -0.05, 100, 10, 0.8f,
                   0, "0.000000", 92, 2},
        SearchCase{"JustPastTheEnd", kBoundary, 0.07, 3, 1, 0.8f, 9, "0.052245", 1, -1},
        SearchCase{"FarPastTheEnd", kBoundary, 0.5, 3, 1, 0.8f, 83, "0.481814", -73, -75},
        SearchCase{"NoFrames", {}, 0.03, 3, 1, 0.8f, 2, "0.011610", -2, -4},
        SearchCase{"NoNarrowRange", kBoundary, 0.03, 3, 0, 0.8f, 2, "0.011610", 6, 0},
        SearchCase{"CoefficientZeroVotesForOwnFrames", kBoundary, 0.03, 3, 1, 0.0f, 4, "0.023220",
                   6, 2},
        SearchCase{"CoefficientTooLargeToReach", kBoundary, 0.03, 3, 1, 100.0f, 4, "0.023220", 6,
                   2},
        SearchCase{"NaNNeverStopsTheWalk",
                   {5, 5, 5, 0, kNaN, 0, 0, 0, 0, 0},
                   0.03,
                   3,
                   1,
                   0.8f,
                   4,
                   "0.023220",
                   6,
                   2}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

TEST(FindVowelStart, TruncatesThePointFrameTowardZero) {
  EXPECT_EQ(std::trunc(exactPointFrame(1.0, 256)), 172.0L);   // 172.265625
  EXPECT_EQ(std::trunc(exactPointFrame(-0.05, 256)), -8.0L);  // -8.61...
}

TEST(FindVowelStart, DistanceIsTheRootMeanSquareOverAllCoefficients) {
  const MFCCFrames frames = framesFromValues({0.0f, 0.0f, 3.0f, 4.0f}, 2);
  Settings settings;
  settings.mfccDim = 2;
  settings.searchRange1 = 1;
  settings.searchRange2 = 1;
  Matrix distances = allocMatrix(2, 2);
  // Point at frame 1: range 1 = frames 0..1, range 2 = frames 0..1.
  findVowelStart(256.0 / 44100.0, frames, settings, distances, nullptr);
  EXPECT_EQ(distances[0][1], std::sqrt(12.5));
  EXPECT_EQ(distances[1][0], std::sqrt(12.5));
  EXPECT_EQ(distances[0][0], 0.0);
}

TEST(FindVowelStart, MarksEachColumnsVoteAndClearsTheRestOfTheBlock) {
  Settings settings = exampleSettings();
  Matrix distances = allocMatrix(6, 2);
  Matrix marks = allocMatrix(6, 2);
  for (auto& row : marks) row.assign(2, -1.0);  // stale values from an earlier point
  const SearchResult result =
      findVowelStart(0.03, oneCoefficientFrames(kBoundary), settings, distances, &marks);
  ASSERT_EQ(result.rows, 6);
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 2; ++c) EXPECT_EQ(marks[r][c], r == 0 ? 5.0 : 0.0) << r << "," << c;
  }
  EXPECT_EQ(distances[0][0], 5.0);
  EXPECT_EQ(distances[3][1], 0.0);
}

TEST(FindVowelStart, AnEarlierLargerBlockDoesNotChangeALaterResult) {
  const Settings settings = exampleSettings();
  const MFCCFrames frames = oneCoefficientFrames(kBoundary);
  Matrix distances = allocMatrix(6, 2);
  Matrix marks = allocMatrix(6, 2);
  const SearchResult alone = findVowelStart(0.07, frames, settings, distances, &marks);
  findVowelStart(0.03, frames, settings, distances, &marks);
  const SearchResult after = findVowelStart(0.07, frames, settings, distances, &marks);
  EXPECT_EQ(after.startFrame, alone.startFrame);
  EXPECT_EQ(after.startSec, alone.startSec);
}

}  // namespace
}  // namespace vowelstart
