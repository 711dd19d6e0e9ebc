/*
 * Converts between seconds and frames, widening to long double before any rounding.
 */
#include "core/frame_time.h"

#include <cmath>

namespace vowelstart {

long double exactPointFrame(double pointSec, int framePeriod) {
  return static_cast<long double>(pointSec) * SAMPLE_RATE / framePeriod;
}

// For 0.03 s and period 256, 1323 / 256 = 5.17 gives frame 5.
std::int64_t pointFrame(double pointSec, int framePeriod) {
  return static_cast<std::int64_t>(std::trunc(exactPointFrame(pointSec, framePeriod)));
}

bool pointFrameFits(double pointSec, int framePeriod, int margin) {
  if (!std::isfinite(pointSec)) return false;
  // Checked as long double, before any integer cast that an oversized value would make undefined.
  const long double frame = std::trunc(exactPointFrame(pointSec, framePeriod));
  return fitsInt32(frame - margin) && fitsInt32(frame + margin);
}

double frameToSeconds(std::int64_t frame, int framePeriod) {
  // Widened first, since the product can exceed an int.
  const std::int64_t sample = static_cast<std::int64_t>(framePeriod) * frame;
  return static_cast<double>(static_cast<long double>(sample) / SAMPLE_RATE);
}

bool fitsInt32(long double value) {
  return value >= static_cast<long double>(INT32_MIN) &&
         value <= static_cast<long double>(INT32_MAX);
}

}  // namespace vowelstart
