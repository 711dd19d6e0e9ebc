#include "tools/dsp/dct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/dsp/vector_clones.h"

namespace vowelstart::dsp {
namespace {

// Above this many table entries the DFT's sines and cosines are computed as
// needed (the same values), so that absurd channel counts cannot exhaust memory.
constexpr std::size_t kMaxTableEntries = std::size_t{1} << 20;

double dftAngle(std::size_t n, std::size_t k, std::size_t points) {
  return (((2.0 * std::numbers::pi) * static_cast<double>(n)) * static_cast<double>(k)) /
         static_cast<double>(points);
}

VOWELSTART_VECTOR_CLONES
void accumulateDftTerm(double real, double imag, bool withImag, const double* __restrict cosines,
                       const double* __restrict sines, double* __restrict realSums,
                       double* __restrict imagSums, std::size_t count) {
  if (withImag) {
    for (std::size_t k = 0; k < count; ++k) {
      realSums[k] += real * cosines[k] + imag * sines[k];
      imagSums[k] += (-real) * sines[k] + imag * cosines[k];
    }
  } else {
    for (std::size_t k = 0; k < count; ++k) {
      realSums[k] += real * cosines[k];
      imagSums[k] += (-real) * sines[k];
    }
  }
}

}  // namespace

SptkDct::SptkDct(int channelCount, int outputCount, bool directDft)
    : channelCount_(channelCount),
      useFft_(!directDft && channelCount >= 2 &&
              isPowerOfTwo(static_cast<std::size_t>(channelCount))),
      a_(2 * static_cast<std::size_t>(channelCount)),
      b_(2 * static_cast<std::size_t>(channelCount)),
      realSums_(static_cast<std::size_t>(outputCount)),
      imagSums_(static_cast<std::size_t>(outputCount)),
      rotateRe_(static_cast<std::size_t>(outputCount)),
      rotateIm_(static_cast<std::size_t>(outputCount)) {
  const auto n = static_cast<std::size_t>(channelCount);
  const auto points = 2 * n;
  const auto outputs = static_cast<std::size_t>(outputCount);
  if (useFft_) {
    fft_.emplace_back(points);
  } else if (outputs * points > kMaxTableEntries) {
    rowCos_.resize(outputs);
    rowSin_.resize(outputs);
  } else {
    dftCos_.resize(outputs * points);
    dftSin_.resize(outputs * points);
    for (std::size_t k = 0; k < outputs; ++k)
      for (std::size_t i = 0; i < points; ++i) {
        const double angle = dftAngle(i, k, points);
        dftCos_[i * outputs + k] = std::cos(angle);
        dftSin_[i * outputs + k] = std::sin(angle);
      }
  }
  const double scale = std::sqrt(2.0 * channelCount);
  for (std::size_t k = 0; k < outputs; ++k) {
    const double angle = (static_cast<double>(k) * std::numbers::pi) / (2.0 * channelCount);
    rotateRe_[k] = std::cos(angle) / scale;
    rotateIm_[k] = -std::sin(angle) / scale;
  }
  if (outputs > 0) {
    rotateRe_[0] = rotateRe_[0] / std::sqrt(2.0);
    rotateIm_[0] = rotateIm_[0] / std::sqrt(2.0);
  }
}

// R_k = sum (a[n] cos + b[n] sin), I_k = sum (-a[n] sin + b[n] cos), each in
// n order (n outside, k inside, so that the k run side by side). b is 0
// except at both ends; there a zero term adds b*s = +-0 to a*c, which leaves
// every partial sum unchanged, so only the ends carry the b terms.
void SptkDct::directSums(double spill) {
  const auto points = a_.size();
  const auto outputs = realSums_.size();
  std::fill(realSums_.begin(), realSums_.end(), 0.0);
  std::fill(imagSums_.begin(), imagSums_.end(), 0.0);
  for (std::size_t i = 0; i < points; ++i) {
    const double* cosines;
    const double* sines;
    if (!dftCos_.empty()) {
      cosines = dftCos_.data() + i * outputs;
      sines = dftSin_.data() + i * outputs;
    } else {
      for (std::size_t k = 0; k < outputs; ++k) {
        const double angle = dftAngle(i, k, points);
        rowCos_[k] = std::cos(angle);
        rowSin_[k] = std::sin(angle);
      }
      cosines = rowCos_.data();
      sines = rowSin_.data();
    }
    const bool edge = i == 0 || i + 1 == points;
    accumulateDftTerm(a_[i], edge ? spill : 0.0, edge, cosines, sines, realSums_.data(),
                      imagSums_.data(), outputs);
  }
}

void SptkDct::compute(std::span<const double> logs, double spill, std::span<double> coefficients) {
  const auto n = static_cast<std::size_t>(channelCount_);
  for (std::size_t i = 0; i < n; ++i) {
    a_[i] = logs[i];
    a_[2 * n - 1 - i] = logs[i];
  }
  if (useFft_) {
    std::fill(b_.begin(), b_.end(), 0.0);
    b_.front() = spill;
    b_.back() = spill;
    fft_.front().transform(a_, b_);
    for (std::size_t k = 0; k < realSums_.size(); ++k) {
      realSums_[k] = a_[k];
      imagSums_[k] = b_[k];
    }
  } else {
    directSums(spill);
  }
  for (std::size_t k = 0; k < realSums_.size(); ++k)
    coefficients[k] = realSums_[k] * rotateRe_[k] - imagSums_[k] * rotateIm_[k];
}

}  // namespace vowelstart::dsp
