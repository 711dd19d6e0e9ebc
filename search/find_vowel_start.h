// Where does the vowel around a time point begin?
//
// The search compares every frame of a narrow range around the point (range 2:
// frames point - searchRange2 to point + searchRange2 - 1) with every frame of
// a wide range (range 1: the same with searchRange1), each cut to the frames
// that exist, by the root mean square difference of their MFCC vectors. Row
// r of the distance block stands for frame range1Begin + r, column c for
// frame range2Begin + c.
//
// Each column then votes: its threshold is thresholdCoef times its mean
// distance to all of range 1, and it walks back in time from its own frame
// to the first frame at least that far from it (or votes for itself when
// none is). The frame with the most votes, the earliest on a tie, is the
// vowel start; when either range holds no frame nothing votes, and it is
// range1Begin. In seconds it is startFrame x framePeriod / SAMPLE_RATE.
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

#include <cstdint>

#include "cli/settings.h"
#include "common/matrix.h"
#include "features/mfcc_frames.h"

namespace vowelstart {

struct SearchResult {
  std::int32_t startFrame = 0;  // frame index of the vowel start
  double startSec = 0.0;        // the same point in seconds
  std::int32_t rows = 0;        // extents of the point's block; 0 or less
  std::int32_t cols = 0;        //   when its range holds no frame
};

// The point's frame: pointSec x SAMPLE_RATE / framePeriod, cut toward zero,
// before that cut. Callers check that it (+/- searchRange1) fits 32 bits.
long double exactPointFrame(double pointSec, int framePeriod);

// distMatrix must have 2 x searchRange1 rows of 2 x searchRange2 columns (or
// frameCount of either, if fewer), and so must markMatrix when given (image
// mode); the point's block of each is overwritten. Requires framePeriod >= 1,
// mfccDim >= 1, searchRange2 <= searchRange1 when searchRange2 > 0, and a
// point frame that fits 32 bits with searchRange1 added or taken away.
SearchResult findVowelStart(double pointSec, const MFCCFrames& frames, const Settings& settings,
                            Matrix& distMatrix, Matrix* markMatrix);

}  // namespace vowelstart
