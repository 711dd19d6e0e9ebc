// Where does the vowel around a time point begin?
//
// The search compares every frame of a narrow range around the point (range 2:
// frames point - searchRange2 to point + searchRange2 - 1) with every frame of
// a wide range (range 1: the same with searchRange1), each cut to the frames
// that exist, by the root mean square difference of their MFCC vectors. Row
// r of the distance block stands for frame range1.begin + r, column c for
// frame range2.begin + c.
//
// Each column then votes: its threshold is thresholdCoef times its mean
// distance to all of range 1, and it walks back in time from its own frame
// to the first frame at least that far from it (or votes for itself when
// none is). The frame with the most votes, the earliest on a tie, is the
// vowel start; when either range holds no frame nothing votes, and it is
// range1.begin. In seconds it is startFrame x framePeriod / SAMPLE_RATE.
//
// A column's mean, threshold and walk use that column alone, so the search
// keeps one column of distances at a time: its memory grows with range 1,
// not with the whole block, unless the block is asked for (the image).
//
// Example (one coefficient, period 256, ranges 3 and 1, coefficient 0.8):
// values 5 5 5 0 0 0 0 0 0 0 and the point 0.03 s give point frame 5, range 1
// = frames 2..7, range 2 = frames 4 and 5. Both columns hold 5 0 0 0 0 0, so
// the threshold is 0.8 x 5/6; both walks stop at frame 2, the vowel start,
// 2 x 256 / 44100 = 0.011610 s.
//
// Sums, means, square roots, the threshold and the second/frame conversions
// are evaluated in long double (64-bit significand) and rounded to double only
// where stored, so results are the same to the last bit on every platform
// whose long double is the x87 extended type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/matrix.h"
#include "core/mfcc_frames.h"
#include "core/parameters.h"

namespace vowelstart {

// Frames begin .. end - 1; none when end <= begin.
struct FrameRange {
  std::int64_t begin = 0;
  std::int64_t end = 0;

  bool empty() const { return end <= begin; }
  std::size_t size() const { return empty() ? 0 : static_cast<std::size_t>(end - begin); }
};

struct SearchResult {
  std::int32_t startFrame = 0;  // frame index of the vowel start
  double startSec = 0.0;        // the same point in seconds
  FrameRange range1;            // the wide range: the block's rows
  FrameRange range2;            // the narrow range: the block's columns
  // For each column in order, the row it voted for; empty when either range
  // holds no frame.
  std::vector<std::int32_t> votes;
};

// What one worker needs between searches, so that nothing is claimed per
// point: one column of distances and the vote counts, and with
// keepDistances every point's whole block. Several threads may search the
// same frames at once, each with its own scratch.
class SearchScratch {
 public:
  explicit SearchScratch(bool keepDistances = false) : keepDistances_(keepDistances) {}

  // The last point's distance block, [row][col] as in its SearchResult;
  // only kept with keepDistances.
  const Matrix& distances() const { return distances_; }

 private:
  friend SearchResult findVowelStart(double, const MFCCFrames&, const SearchParams&,
                                     SearchScratch&);

  bool keepDistances_;
  std::vector<double> column_;
  std::vector<double> voteCounts_;
  Matrix distances_;
};

// Requires frames.framePeriod >= 1, frames.mfccDim >= 1, params without a
// problem(), and a point whose frame fits 32 bits with searchRange1 added or
// taken away (pointFrameFits).
SearchResult findVowelStart(double pointSec, const MFCCFrames& frames, const SearchParams& params,
                            SearchScratch& scratch);

}  // namespace vowelstart
