// Seconds and frames: frame f stands for sample f x framePeriod, that is for
// f x framePeriod / SAMPLE_RATE seconds. Both ways are evaluated in long
// double (64-bit significand) and rounded to double only where a time is
// kept, so every platform prints the same digits.
#pragma once

#include <cstdint>

#include "common/sample_rate.h"

namespace vowelstart {

// pointSec x SAMPLE_RATE / framePeriod, before it is cut to a frame.
long double exactPointFrame(double pointSec, int framePeriod);

// The frame of a time point: exactPointFrame cut toward zero (-0.05 s is
// frame -8, not -9). The caller makes sure it fits 32 bits (pointFrameFits).
std::int64_t pointFrame(double pointSec, int framePeriod);

// Whether pointFrame, and that frame moved by `margin` frames either way,
// fit in a signed 32-bit integer: false for a point that is not finite too.
bool pointFrameFits(double pointSec, int framePeriod, int margin);

// Where frame f stands, in seconds: (framePeriod x f) / SAMPLE_RATE, the
// product exact.
double frameToSeconds(std::int64_t frame, int framePeriod);

bool fitsInt32(long double value);

}  // namespace vowelstart
