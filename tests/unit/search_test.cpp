/*
 * Runs findVowelStart on small made-up coefficient tracks whose answers can be worked out by hand.
 * The helpers wrap a list of floats as frames. The search compares a wide range of frames around
 * the point, the rows, with a narrow one, the columns, and lets each column vote for a start. The
 * table covers boundaries, ties, thresholds and points off the recording. Later tests look at the
 * kept distances, at reusing one SearchScratch, and at threads that share the frames but not the
 * scratch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "core/find_vowel_start.h"
#include "core/frame_time.h"

namespace vowelstart {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Frames of mfccDim values each, taken from `values` (frame after frame;
// values after the last whole frame are dropped).
MFCCFrames framesFromValues(std::vector<float> values, int mfccDim) {
  MFCCFrames frames;
  frames.mfccDim = mfccDim;
  frames.framePeriod = 256;
  // Integer division drops an incomplete frame: 7 values at mfccDim 2 give 3 frames.
  frames.frameCount = static_cast<std::int32_t>(values.size() / static_cast<std::size_t>(mfccDim));
  if (frames.frameCount > 0) {
    auto block = std::make_shared<std::vector<float>>(std::move(values));
    // The pointer addresses the floats but shares ownership of the vector, so the block outlives
    // this function for as long as a copy of the frames exists.
    frames.values = std::shared_ptr<const float>(block, block->data());
  }
  return frames;
}

// One coefficient per frame, so a distance is an absolute difference.
MFCCFrames oneCoefficientFrames(const std::vector<float>& values) {
  return framesFromValues(values, 1);
}

SearchParams exampleParams() {
  SearchParams params;
  params.searchRange1 = 3;
  params.searchRange2 = 1;
  return params;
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
  std::size_t rows;  // frames of range 1 and range 2
  std::size_t cols;
};

class FindVowelStartTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindVowelStartTest, ChoosesTheFrameWithTheMostVotes) {
  const SearchCase& c = GetParam();
  SearchParams params;
  params.searchRange1 = c.range1;
  params.searchRange2 = c.range2;
  params.thresholdCoef = c.coefficient;
  SearchScratch scratch;
  const SearchResult result =
      findVowelStart(c.pointSec, oneCoefficientFrames(c.values), params, scratch);
  EXPECT_EQ(result.startFrame, c.startFrame);
  EXPECT_EQ(printed(result.startSec), c.startSec);
  // The table's text holds six decimals only; this asks for the exact double, divided in long
  // double before the conversion. 256LL keeps the product out of 32-bit arithmetic.
  EXPECT_EQ(result.startSec,
            static_cast<double>(static_cast<long double>(256LL * c.startFrame) / 44100));
  EXPECT_EQ(result.range1.size(), c.rows);
  EXPECT_EQ(result.range2.size(), c.cols);
  // One vote per column when both ranges hold a frame, none otherwise.
  EXPECT_EQ(result.votes.size(), c.rows > 0 ? c.cols : 0u);
}

// A point at 0.03 s is frame 5 (0.03 * 44100 / 256 = 5.17), so ranges 3 and 1 give rows for frames
// 2 to 7 and columns for 4 and 5. Each column's distances are 5 0 0 0 0 0, with mean 5/6 and
// threshold 0.8 * 5/6 = 0.67. Walking back from the column's own frame, the first distance to
// reach that is at frame 2, so both vote for it.
const std::vector<float> kBoundary = {5, 5, 5, 0, 0, 0, 0, 0, 0, 0};
// Equal frames make distances and threshold 0, which a column's own frame already reaches: the
// votes for 4 and 5 tie, and the earlier wins.
const std::vector<float> kTen = std::vector<float>(10, 2.0f);

// Without columns there is no vote, and the start is the point's frame less range 1, but not below
// 0: at 0.5 s that is 86 - 3 = 83, although only 10 frames exist. Where no distance reaches the
// threshold, as with NaN or a coefficient of 100, the start is frame 4, the first of range 2. In
// EqualityStopsTheWalk frame 10 lies at distance 1, exactly the mean of 1 0 0 3.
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
        SearchCase{"NegativeTime", kBoundary, -0.05, 3, 1, 0.8f, 0, "0.000000", 0, 0},
        SearchCase{"NegativeTimeDefaultRanges", std::vector<float>(92, 1.0f), -0.05, 100, 10, 0.8f,
                   0, "0.000000", 92, 2},
        SearchCase{"JustPastTheEnd", kBoundary, 0.07, 3, 1, 0.8f, 9, "0.052245", 1, 0},
        SearchCase{"FarPastTheEnd", kBoundary, 0.5, 3, 1, 0.8f, 83, "0.481814", 0, 0},
        SearchCase{"NoFrames", {}, 0.03, 3, 1, 0.8f, 2, "0.011610", 0, 0},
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

// Rounding down instead would put the negative time at frame -9.
TEST(FindVowelStart, TruncatesThePointFrameTowardZero) {
  EXPECT_EQ(pointFrame(1.0, 256), 172);   // 172.265625
  EXPECT_EQ(pointFrame(-0.05, 256), -8);  // -8.61...
}

TEST(FindVowelStart, KeepsTheRootMeanSquareDistancesWhenAsked) {
  const MFCCFrames frames = framesFromValues({0.0f, 0.0f, 3.0f, 4.0f}, 2);
  SearchParams params;
  params.searchRange1 = 1;
  params.searchRange2 = 1;
  SearchScratch scratch(/*keepDistances=*/true);
  // Point at frame 1: range 1 = frames 0..1, range 2 = frames 0..1.
  findVowelStart(256.0 / 44100.0, frames, params, scratch);
  const Matrix& distances = scratch.distances();
  ASSERT_EQ(distances.rows(), 2u);
  ASSERT_EQ(distances.cols(), 2u);
  // The frames differ by 3 and 4, and the squares are averaged over the 2 coefficients: (9 + 16) /
  // 2 = 12.5.
  EXPECT_EQ(distances(0, 1), std::sqrt(12.5));
  EXPECT_EQ(distances(1, 0), std::sqrt(12.5));
  EXPECT_EQ(distances(0, 0), 0.0);
}

TEST(FindVowelStart, GivesEachColumnsVote) {
  SearchScratch scratch;
  const SearchResult result =
      findVowelStart(0.03, oneCoefficientFrames(kBoundary), exampleParams(), scratch);
  // Both votes are row 0, which is frame 2 because range 1 starts there.
  EXPECT_EQ(result.votes, (std::vector<std::int32_t>{0, 0}));
}

TEST(FindVowelStart, AnEarlierLargerBlockDoesNotChangeALaterResult) {
  const MFCCFrames frames = oneCoefficientFrames(kBoundary);
  SearchScratch scratch(/*keepDistances=*/true);
  // At 0.07 s the block has 1 row and no column; the search at 0.03 s then fills 6 by 2 in the
  // same scratch. Anything left over from it would show in the third result.
  const SearchResult alone = findVowelStart(0.07, frames, exampleParams(), scratch);
  findVowelStart(0.03, frames, exampleParams(), scratch);
  const SearchResult after = findVowelStart(0.07, frames, exampleParams(), scratch);
  EXPECT_EQ(after.startFrame, alone.startFrame);
  EXPECT_EQ(after.startSec, alone.startSec);
  EXPECT_EQ(after.votes, alone.votes);
}

// Workers share the frames and each has its own scratch: the same results
// as one after another.
TEST(FindVowelStart, ThreadsWithTheirOwnScratchSearchTheSameFrames) {
  std::vector<float> values;
  for (int i = 0; i < 600 * 4; ++i) values.push_back(static_cast<float>((i * 7919) % 97) / 9.0f);
  const MFCCFrames frames = framesFromValues(values, 4);
  SearchParams params;
  params.searchRange1 = 40;
  params.searchRange2 = 8;
  std::vector<double> points;
  // The last point, 0.0174 * 199 = 3.46 s, still lies within the 600 frames, which last about 3.48
  // s.
  for (int i = 0; i < 200; ++i) points.push_back(0.0174 * i);

  std::vector<std::int32_t> serial;
  SearchScratch one;
  for (const double point : points)
    serial.push_back(findVowelStart(point, frames, params, one).startFrame);

  // Sized beforehand so that each worker writes only its own elements; growing the vector from two
  // threads would be a data race.
  std::vector<std::int32_t> parallel(points.size());
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < 2; ++w) {
    // w is captured by value because the loop changes it while the worker runs. The rest is
    // captured by reference and outlives the threads, which are joined below.
    workers.emplace_back([&, w] {
      SearchScratch own;
      // Steps of 2 from w give one worker the even points and the other the odd ones.
      for (std::size_t i = w; i < points.size(); i += 2)
        parallel[i] = findVowelStart(points[i], frames, params, own).startFrame;
    });
  }
  // The results may be read only after both workers have finished.
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(parallel, serial);
}

}  // namespace
}  // namespace vowelstart
