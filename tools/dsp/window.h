// Data windows as SPTK's `window` and `mfcc` compute them, in double.
#pragma once

#include <cstddef>
#include <vector>

namespace vowelstart::dsp {

enum class WindowType {
  blackman = 0,
  hamming = 1,
  hanning = 2,
  bartlett = 3,
  trapezoid = 4,
  rectangular = 5
};

enum class WindowNormalization {
  none,       // w as computed
  power,      // divided by sqrt(sum w^2), so that sum w^2 = 1
  magnitude,  // divided by sum w, so that sum w = 1
};

// The window of `length` >= 1 values. The cosine windows use the denominator
// length - 1 (w[0] and w[length-1] are the window's ends), so length 1 gives
// NaN, as in SPTK.
std::vector<double> makeWindow(WindowType type, int length, WindowNormalization normalization);

// out[i] = x[i] * window[i] for i < count, computed in double and rounded to
// float, as SPTK's window writes it.
void applyWindow(const float* x, const double* window, float* out, std::size_t count);

}  // namespace vowelstart::dsp
