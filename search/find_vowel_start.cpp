#include "search/find_vowel_start.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <vector>

#include "common/sample_rate.h"
#include "image/vote_marks.h"

namespace vowelstart {
namespace {

std::int32_t clampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Root mean square difference of two frames.
double frameDistance(const std::vector<float>& a, const std::vector<float>& b, int mfccDim) {
  long double sum = 0.0L;
  for (int k = 0; k < mfccDim; ++k) {
    const long double difference =
        static_cast<long double>(a[static_cast<std::size_t>(k)]) - b[static_cast<std::size_t>(k)];
    sum += difference * difference;
  }
  return static_cast<double>(std::sqrt(sum / mfccDim));
}

}  // namespace

long double exactPointFrame(double pointSec, int framePeriod) {
  return static_cast<long double>(pointSec) * SAMPLE_RATE / framePeriod;
}

SearchResult findVowelStart(double pointSec, const MFCCFrames& frames, const Settings& settings,
                            Matrix& distMatrix, Matrix* markMatrix) {
  const auto pointFrame = static_cast<std::int64_t>(
      std::trunc(exactPointFrame(pointSec, settings.framePeriod)));
  const std::int64_t frameCount = frames.frameCount;
  const std::int64_t range1Begin = std::max<std::int64_t>(pointFrame - settings.searchRange1, 0);
  const std::int64_t range1End = std::min<std::int64_t>(pointFrame + settings.searchRange1, frameCount);
  const std::int64_t range2Begin = std::max<std::int64_t>(pointFrame - settings.searchRange2, 0);
  const std::int64_t range2End = std::min<std::int64_t>(pointFrame + settings.searchRange2, frameCount);
  const std::int32_t rows = clampToInt32(range1End - range1Begin);
  const std::int32_t cols = clampToInt32(range2End - range2Begin);

  if (rows > 0 && cols > 0) {
    for (std::int32_t r = 0; r < rows; ++r) {
      const auto& wide = frames.vectors[static_cast<std::size_t>(range1Begin + r)];
      auto& distances = distMatrix[static_cast<std::size_t>(r)];
      for (std::int32_t c = 0; c < cols; ++c) {
        const auto& narrow = frames.vectors[static_cast<std::size_t>(range2Begin + c)];
        distances[static_cast<std::size_t>(c)] = frameDistance(wide, narrow, settings.mfccDim);
      }
    }
    if (markMatrix)
      clearVoteMarks(*markMatrix, static_cast<std::size_t>(rows), static_cast<std::size_t>(cols));
  }

  std::vector<double> votes(static_cast<std::size_t>(std::max(rows, 0)), 0.0);
  for (std::int32_t c = 0; c < (rows > 0 ? cols : 0); ++c) {
    const auto col = static_cast<std::size_t>(c);
    long double columnSum = 0.0L;
    for (std::int32_t r = 0; r < rows; ++r) columnSum += distMatrix[static_cast<std::size_t>(r)][col];
    const long double threshold =
        columnSum / rows * static_cast<long double>(settings.thresholdCoef);

    const auto ownRow = static_cast<std::int32_t>(c + range2Begin - range1Begin);
    assert(ownRow >= 0 && ownRow < rows);
    std::int32_t votedRow = ownRow;
    for (std::int32_t r = ownRow; r >= 0; --r) {
      // A NaN on either side never stops the walk.
      if (static_cast<long double>(distMatrix[static_cast<std::size_t>(r)][col]) >= threshold) {
        votedRow = r;
        break;
      }
    }
    votes[static_cast<std::size_t>(votedRow)] += 1.0;
    if (markMatrix) markVote(*markMatrix, static_cast<std::size_t>(votedRow), col);
  }

  std::int32_t bestRow = 0;
  for (std::size_t r = 1; r < votes.size(); ++r) {
    if (votes[r] > votes[static_cast<std::size_t>(bestRow)]) bestRow = static_cast<std::int32_t>(r);
  }

  SearchResult result;
  result.startFrame = clampToInt32(range1Begin + bestRow);
  const auto startSample = static_cast<std::int64_t>(settings.framePeriod) * result.startFrame;
  result.startSec = static_cast<double>(static_cast<long double>(startSample) / SAMPLE_RATE);
  result.rows = rows;
  result.cols = cols;
  return result;
}

}  // namespace vowelstart
