/*
 * Goes over the same cells twice: the first pass finds the smallest and largest number in the
 * three matrices together, the second prints each cell less that smallest. The header carries the
 * range, so nothing can be written until the first pass is done.
 */
#include "image/write_ppm.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace vowelstart {
namespace {

// Cuts toward zero without an undefined conversion: NaN gives 0 and values
// beyond the int range stop at its ends.
int cutToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

bool writePPM(const Matrix& red, const Matrix& green, const Matrix& blue, int width, int height,
              std::FILE* out) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const auto xCount = static_cast<std::size_t>(width);
  const auto yCount = static_cast<std::size_t>(height);

  bool found = false;
  double minimum = 0.0;
  double maximum = 0.0;
  for (std::size_t y = 0; y < yCount; ++y) {
    for (std::size_t x = 0; x < xCount; ++x) {
      for (const Matrix* channel : {&red, &green, &blue}) {
        const double value = (*channel)(x, y);
        if (std::isnan(value)) continue;
        // The first number seen sets both ends; starting from 0.0 would stretch values of 3 to 8
        // into a range of 0 to 8.
        if (!found) {
          minimum = maximum = value;
          found = true;
        }
        if (value > maximum) maximum = value;
        if (value < minimum) minimum = value;
      }
    }
  }

  // Cells from 2.5 to 9.0 give 6 here, and the 9.0 is written as 6 too.
  if (std::fprintf(out, "P3\n%d %d\n%d\n", width, height, cutToInt(maximum - minimum)) < 0)
    return false;
  for (std::size_t y = 0; y < yCount; ++y) {
    for (std::size_t x = 0; x < xCount; ++x) {
      if (std::fprintf(out, "%d %d %d\n", cutToInt(red(x, y) - minimum),
                       cutToInt(green(x, y) - minimum), cutToInt(blue(x, y) - minimum)) < 0)
        return false;
    }
  }
  return true;
}

}  // namespace vowelstart
