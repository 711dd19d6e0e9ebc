#include "tools/dsp/fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "tools/dsp/vector_clones.h"

namespace vowelstart::dsp {
namespace {

// One stage with half-span h: in every block of 2h values, pair p = j with
// q = j + h. SPTK's butterfly: the sum stays, the difference is rotated.
VOWELSTART_VECTOR_CLONES
void butterflyStage(double* re, double* im, std::size_t size, std::size_t h,
                    const double* __restrict cosines, const double* __restrict sines) {
  for (std::size_t base = 0; base < size; base += 2 * h) {
    double* __restrict reP = re + base;
    double* __restrict imP = im + base;
    double* __restrict reQ = re + base + h;
    double* __restrict imQ = im + base + h;
    for (std::size_t j = 0; j < h; ++j) {
      const double t1 = reP[j] - reQ[j];
      const double t2 = imP[j] - imQ[j];
      reP[j] = reP[j] + reQ[j];
      imP[j] = imP[j] + imQ[j];
      reQ[j] = cosines[j] * t1 + sines[j] * t2;
      imQ[j] = cosines[j] * t2 - sines[j] * t1;
    }
  }
}

// The first stage when the upper half is all zero: t1 = re[p], t2 = im[p], and
// re[p] + 0 = re[p]. The values equal the full butterfly's, up to the sign of
// a zero, which no later sum, product or magnitude can turn into a difference.
VOWELSTART_VECTOR_CLONES
void firstStageUpperZero(double* __restrict reP, double* __restrict imP, double* __restrict reQ,
                         double* __restrict imQ, std::size_t h, const double* __restrict cosines,
                         const double* __restrict sines) {
  for (std::size_t j = 0; j < h; ++j) {
    const double t1 = reP[j];
    const double t2 = imP[j];
    reQ[j] = cosines[j] * t1 + sines[j] * t2;
    imQ[j] = cosines[j] * t2 - sines[j] * t1;
  }
}

// SPTK's split step from the half-size complex FFT Z to the real signal's
// spectrum, and its magnitude.
VOWELSTART_VECTOR_CLONES
void splitMagnitude(const double* __restrict re, const double* __restrict im, std::size_t half,
                    const double* __restrict cosines, const double* __restrict sines,
                    double* __restrict magnitude) {
  for (std::size_t t = 1; t < half; ++t) {
    const std::size_t u = half - t;
    const double yt = im[t] + im[u];
    const double xt = re[t] - re[u];
    const double a = (((re[t] + re[u]) + cosines[t] * yt) - sines[t] * xt) * 0.5;
    const double b = (((im[u] - im[t]) + sines[t] * yt) + cosines[t] * xt) * 0.5;
    magnitude[t] = std::sqrt(a * a + b * b);
  }
}

}  // namespace

bool isPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

std::vector<double> sptkSineTable(std::size_t size) {
  const double step = (std::numbers::pi / static_cast<double>(size)) * 2.0;
  std::vector<double> table(3 * size / 4 + 1);
  for (std::size_t k = 0; k < table.size(); ++k) table[k] = std::sin(static_cast<double>(k) * step);
  table[size / 2] = 0.0;
  return table;
}

ComplexFft::ComplexFft(std::size_t size) : size_(size), scratchRe_(size), scratchIm_(size) {
  if (size < 4 || !isPowerOfTwo(size)) throw std::invalid_argument("FFT size must be a power of two >= 4");
  const std::vector<double> sine = sptkSineTable(size);
  const std::size_t quarter = size / 4;
  for (std::size_t h = size / 2; h >= 2; h /= 2) {
    const std::size_t stride = size / (2 * h);
    for (std::size_t j = 0; j < h; ++j) {
      stageSin_.push_back(sine[j * stride]);
      stageCos_.push_back(sine[j * stride + quarter]);
    }
  }
  std::size_t bits = 0;
  while ((std::size_t{1} << bits) < size) ++bits;
  bitReversed_.resize(size);
  for (std::size_t k = 0; k < size; ++k) {
    std::size_t reversed = 0;
    for (std::size_t b = 0; b < bits; ++b)
      if (k & (std::size_t{1} << b)) reversed |= std::size_t{1} << (bits - 1 - b);
    bitReversed_[k] = reversed;
  }
}

void ComplexFft::transform(std::span<double> re, std::span<double> im, std::size_t nonzeroCount) {
  double* r = re.data();
  double* i = im.data();
  std::size_t twiddle = 0;
  std::size_t h = size_ / 2;
  if (nonzeroCount <= h) {
    firstStageUpperZero(r, i, r + h, i + h, h, stageCos_.data(), stageSin_.data());
    twiddle += h;
    h /= 2;
  }
  for (; h >= 2; h /= 2) {
    butterflyStage(r, i, size_, h, stageCos_.data() + twiddle, stageSin_.data() + twiddle);
    twiddle += h;
  }
  for (std::size_t p = 0; p < size_; p += 2) {
    const double t1 = r[p] - r[p + 1];
    const double t2 = i[p] - i[p + 1];
    r[p] = r[p] + r[p + 1];
    i[p] = i[p] + i[p + 1];
    r[p + 1] = t1;
    i[p + 1] = t2;
  }
  for (std::size_t k = 0; k < size_; ++k) {
    scratchRe_[k] = r[bitReversed_[k]];
    scratchIm_[k] = i[bitReversed_[k]];
  }
  std::copy(scratchRe_.begin(), scratchRe_.end(), re.begin());
  std::copy(scratchIm_.begin(), scratchIm_.end(), im.begin());
}

RealFftMagnitude::RealFftMagnitude(std::size_t size)
    : size_(size),
      half_(size >= 8 && isPowerOfTwo(size) ? size / 2
                                            : throw std::invalid_argument("real FFT size must be a power of two >= 8")),
      splitCos_(size / 2),
      splitSin_(size / 2),
      re_(size / 2),
      im_(size / 2) {
  const std::vector<double> sine = sptkSineTable(size);
  for (std::size_t t = 1; t < size / 2; ++t) {
    splitSin_[t] = sine[t];
    splitCos_[t] = sine[t + size / 4];
  }
}

void RealFftMagnitude::compute(std::span<const double> signal, std::span<double> magnitude) {
  const std::size_t half = size_ / 2;
  const std::size_t count = std::min(signal.size(), size_);
  std::fill(re_.begin(), re_.end(), 0.0);
  std::fill(im_.begin(), im_.end(), 0.0);
  for (std::size_t n = 0; n < count; ++n) (n % 2 ? im_ : re_)[n / 2] = signal[n];
  half_.transform(re_, im_, (count + 1) / 2);
  magnitude[0] = 0.0;
  splitMagnitude(re_.data(), im_.data(), half, splitCos_.data(), splitSin_.data(), magnitude.data());
}

}  // namespace vowelstart::dsp
