#include "core/find_vowel_start.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/frame_time.h"

namespace vowelstart {
namespace {

// The frames around `point`, `range` either side, cut to the recording.
FrameRange rangeAround(std::int64_t point, int range, std::int32_t frameCount) {
  return {std::max<std::int64_t>(point - range, 0),
          std::min<std::int64_t>(point + range, frameCount)};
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

// The distances of one narrow frame to every frame of range 1, in order.
void measureColumn(const MFCCFrames& frames, const FrameRange& range1, const float* narrow,
                   std::vector<double>& column) {
  for (std::size_t r = 0; r < column.size(); ++r) {
    const float* wide = frames.frame(static_cast<std::size_t>(range1.begin) + r);
    column[r] = frameDistance(wide, narrow, frames.mfccDim);
  }
}

// thresholdCoef times the column's mean distance.
long double thresholdOf(const std::vector<double>& column, float thresholdCoef) {
  long double columnSum = 0.0L;
  for (const double distance : column) columnSum += distance;
  return columnSum / static_cast<long double>(column.size()) *
         static_cast<long double>(thresholdCoef);
}

// The first row at least threshold away, walking back from ownRow; ownRow
// itself when none is.
std::size_t walkBack(const std::vector<double>& column, std::size_t ownRow, long double threshold) {
  for (std::size_t r = ownRow + 1; r-- > 0;) {
    // A NaN on either side never stops the walk.
    if (static_cast<long double>(column[r]) >= threshold) return r;
  }
  return ownRow;
}

// The row with the most votes, the earliest on a tie; row 0 without votes.
std::size_t chooseRow(const std::vector<double>& voteCounts) {
  std::size_t bestRow = 0;
  for (std::size_t r = 1; r < voteCounts.size(); ++r) {
    if (voteCounts[r] > voteCounts[bestRow]) bestRow = r;
  }
  return bestRow;
}

}  // namespace

SearchResult findVowelStart(double pointSec, const MFCCFrames& frames, const SearchParams& params,
                            SearchScratch& scratch) {
  SearchResult result;
  const std::int64_t point = pointFrame(pointSec, frames.framePeriod);
  result.range1 = rangeAround(point, params.searchRange1, frames.frameCount);
  result.range2 = rangeAround(point, params.searchRange2, frames.frameCount);

  std::size_t bestRow = 0;
  if (!result.range1.empty() && !result.range2.empty()) {
    // Range 2 lies within range 1, so every column has its own row.
    assert(result.range2.begin >= result.range1.begin && result.range2.end <= result.range1.end);
    const std::size_t rows = result.range1.size();
    const std::size_t cols = result.range2.size();
    const auto firstOwnRow = static_cast<std::size_t>(result.range2.begin - result.range1.begin);
    scratch.column_.resize(rows);
    scratch.voteCounts_.assign(rows, 0.0);
    if (scratch.keepDistances_) scratch.distances_.reshape(rows, cols);
    result.votes.reserve(cols);
    for (std::size_t c = 0; c < cols; ++c) {
      const float* narrow = frames.frame(static_cast<std::size_t>(result.range2.begin) + c);
      measureColumn(frames, result.range1, narrow, scratch.column_);
      if (scratch.keepDistances_) {
        for (std::size_t r = 0; r < rows; ++r) scratch.distances_(r, c) = scratch.column_[r];
      }
      const long double threshold = thresholdOf(scratch.column_, params.thresholdCoef);
      const std::size_t votedRow = walkBack(scratch.column_, firstOwnRow + c, threshold);
      scratch.voteCounts_[votedRow] += 1.0;
      result.votes.push_back(static_cast<std::int32_t>(votedRow));
    }
    bestRow = chooseRow(scratch.voteCounts_);
  }

  result.startFrame =
      static_cast<std::int32_t>(result.range1.begin + static_cast<std::int64_t>(bestRow));
  result.startSec = frameToSeconds(result.startFrame, frames.framePeriod);
  return result;
}

}  // namespace vowelstart
