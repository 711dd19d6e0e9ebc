/*
 * Builds a data window as a table of doubles and multiplies float samples by it. makeWindow()
 * takes the raw shape from windowValue() one index at a time, then divides the table by a single
 * gain unless no normalization is asked for. applyWindow() works on a finished table, so one table
 * can serve many records.
 */
#include "tools/dsp/window.h"

#include <cmath>
#include <numbers>

#include "tools/dsp/vector_clones.h"

namespace vowelstart::dsp {
namespace {

// The operations and their order are SPTK's; changing either changes the last
// bits of the output.
double windowValue(WindowType type, int length, int i) {
  const double step = (2.0 * std::numbers::pi) / (length - 1);
  const double x = step * i;
  switch (type) {
    case WindowType::blackman:
      return (0.42 - 0.50 * std::cos(x)) + 0.08 * std::cos(x + x);
    case WindowType::hamming:
      return 0.54 - 0.46 * std::cos(x);
    case WindowType::hanning:
      return 0.5 * (1.0 - std::cos(x));
    case WindowType::bartlett: {
      const double slope = 2.0 / (length - 1);
      // With length 5 the slope is 0.5 and the values are 0, 0.5, 1, 0.5, 0.
      return i < length / 2 ? slope * i : 2.0 - slope * i;
    }
    case WindowType::trapezoid: {
      const double slope = 4.0 / (length - 1);
      if (i < length / 4) return slope * i;
      // long long keeps 3 * length from overflowing int. With length 9 the slope is 0.5: the rise
      // gives 0, 0.5, the top 1.0 for i = 2..5, the fall 1, 0.5, 0.
      if (i < 3 * static_cast<long long>(length) / 4) return 1.0;
      return 4.0 - slope * i;
    }
    case WindowType::rectangular:
      return 1.0;
  }
  return 1.0;
}

}  // namespace

std::vector<double> makeWindow(WindowType type, int length, WindowNormalization normalization) {
  std::vector<double> window(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i)
    window[static_cast<std::size_t>(i)] = windowValue(type, length, i);

  double gain = 1.0;
  if (normalization == WindowNormalization::power) {
    double sum = 0.0;
    for (const double w : window) sum += w * w;
    gain = std::sqrt(sum);
  } else if (normalization == WindowNormalization::magnitude) {
    double sum = 0.0;
    for (const double w : window) sum += w;
    gain = sum;
  }
  if (normalization != WindowNormalization::none)
    for (double& w : window) w = w / gain;
  return window;
}

// out must not overlap x or window: __restrict lets the compiler assume so.
VOWELSTART_VECTOR_CLONES
void applyWindow(const float* __restrict x, const double* __restrict window, float* __restrict out,
                 std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<float>(static_cast<double>(x[i]) * window[i]);
}

}  // namespace vowelstart::dsp
