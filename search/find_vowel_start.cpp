#include "search/find_vowel_start.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/sample_rate.h"
#include "image/vote_marks.h"

namespace vowelstart {
namespace {

std::int32_t clampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Range 1 and range 2 around the point's frame, each cut to the recording,
// and their lengths: 0 or less when a range holds no frame.
struct Ranges {
  std::int64_t range1Begin = 0;
  std::int64_t range2Begin = 0;
  std::int32_t rows = 0;
  std::int32_t cols = 0;
};

Ranges findRanges(double pointSec, std::int32_t frameCount, const Settings& settings) {
  const auto pointFrame =
      static_cast<std::int64_t>(std::trunc(exactPointFrame(pointSec, settings.framePeriod)));
  const std::int64_t range1Begin = std::max<std::int64_t>(pointFrame - settings.searchRange1, 0);
  const std::int64_t range1End =
      std::min<std::int64_t>(pointFrame + settings.searchRange1, frameCount);
  const std::int64_t range2Begin = std::max<std::int64_t>(pointFrame - settings.searchRange2, 0);
  const std::int64_t range2End =
      std::min<std::int64_t>(pointFrame + settings.searchRange2, frameCount);
  return {range1Begin, range2Begin, clampToInt32(range1End - range1Begin),
          clampToInt32(range2End - range2Begin)};
}

// The distance block of ranges that both hold a frame: row r stands for frame
// firstWide + r, column c for frame firstNarrow + c. As range 2 lies within
// range 1, firstNarrow is never before firstWide.
struct Block {
  std::size_t firstWide;
  std::size_t firstNarrow;
  std::size_t rows;
  std::size_t cols;
};

Block blockOf(const Ranges& ranges) {
  assert(ranges.rows > 0 && ranges.cols > 0 && ranges.range2Begin >= ranges.range1Begin);
  return {static_cast<std::size_t>(ranges.range1Begin),
          static_cast<std::size_t>(ranges.range2Begin), static_cast<std::size_t>(ranges.rows),
          static_cast<std::size_t>(ranges.cols)};
}

// Root mean square difference of two frames.
double frameDistance(const float* a, const float* b, int mfccDim) {
  long double sum = 0.0L;
  for (std::size_t k = 0; k < static_cast<std::size_t>(mfccDim); ++k) {
    const long double difference = static_cast<long double>(a[k]) - b[k];
    sum += difference * difference;
  }
  return static_cast<double>(std::sqrt(sum / mfccDim));
}

void measureDistances(const Block& block, const MFCCFrames& frames, int mfccDim,
                      Matrix& distMatrix) {
  for (std::size_t r = 0; r < block.rows; ++r) {
    const float* wide = frames.frame(block.firstWide + r);
    for (std::size_t c = 0; c < block.cols; ++c) {
      distMatrix[r][c] = frameDistance(wide, frames.frame(block.firstNarrow + c), mfccDim);
    }
  }
}

// The first row at least threshold away from column col, walking back from
// ownRow; ownRow itself when none is.
std::size_t walkBack(const Matrix& distMatrix, std::size_t col, std::size_t ownRow,
                     long double threshold) {
  for (std::size_t r = ownRow + 1; r-- > 0;) {
    // A NaN on either side never stops the walk.
    if (static_cast<long double>(distMatrix[r][col]) >= threshold) return r;
  }
  return ownRow;
}

// One vote per column, counted per row, and marked when there is a mark
// buffer.
std::vector<double> countVotes(const Block& block, float thresholdCoef, const Matrix& distMatrix,
                               Matrix* markMatrix) {
  std::vector<double> votes(block.rows, 0.0);
  for (std::size_t c = 0; c < block.cols; ++c) {
    long double columnSum = 0.0L;
    for (std::size_t r = 0; r < block.rows; ++r) columnSum += distMatrix[r][c];
    const long double threshold =
        columnSum / static_cast<long double>(block.rows) * static_cast<long double>(thresholdCoef);

    const std::size_t ownRow = block.firstNarrow - block.firstWide + c;
    assert(ownRow < block.rows);
    const std::size_t votedRow = walkBack(distMatrix, c, ownRow, threshold);
    votes[votedRow] += 1.0;
    if (markMatrix) markVote(*markMatrix, votedRow, c);
  }
  return votes;
}

// The row with the most votes, the earliest on a tie; row 0 without votes.
std::size_t chooseRow(const std::vector<double>& votes) {
  std::size_t bestRow = 0;
  for (std::size_t r = 1; r < votes.size(); ++r) {
    if (votes[r] > votes[bestRow]) bestRow = r;
  }
  return bestRow;
}

double frameToSeconds(std::int32_t frame, int framePeriod) {
  const auto sample = static_cast<std::int64_t>(framePeriod) * frame;
  return static_cast<double>(static_cast<long double>(sample) / SAMPLE_RATE);
}

}  // namespace

long double exactPointFrame(double pointSec, int framePeriod) {
  return static_cast<long double>(pointSec) * SAMPLE_RATE / framePeriod;
}

SearchResult findVowelStart(double pointSec, const MFCCFrames& frames, const Settings& settings,
                            Matrix& distMatrix, Matrix* markMatrix) {
  const Ranges ranges = findRanges(pointSec, frames.frameCount, settings);
  std::vector<double> votes;
  if (ranges.rows > 0 && ranges.cols > 0) {
    const Block block = blockOf(ranges);
    measureDistances(block, frames, settings.mfccDim, distMatrix);
    if (markMatrix) clearVoteMarks(*markMatrix, block.rows, block.cols);
    votes = countVotes(block, settings.thresholdCoef, distMatrix, markMatrix);
  }

  SearchResult result;
  result.startFrame =
      clampToInt32(ranges.range1Begin + static_cast<std::int64_t>(chooseRow(votes)));
  result.startSec = frameToSeconds(result.startFrame, settings.framePeriod);
  result.rows = ranges.rows;
  result.cols = ranges.cols;
  return result;
}

}  // namespace vowelstart
