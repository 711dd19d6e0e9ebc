/*
 * Checks a set of analysis parameters and turns one record at a time into cepstral coefficients
 * and the extra values asked for. The constructor takes its parameters as already passed by
 * problem() and sizes the window, the tables and the work buffers from them. Each analyze() then
 * drives the record through those buffers in a fixed order: pre-emphasis with the window,
 * magnitude spectrum, filterbank, logs, DCT, liftering. The buffers are members that each call
 * overwrites, so two threads must not share one analyzer.
 */
#include "tools/dsp/mfcc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/dsp/vector_clones.h"
#include "tools/dsp/window.h"

namespace vowelstart::dsp {
namespace {

// Limits far beyond any audio analysis, low enough that a mistyped value
// cannot make the tool claim gigabytes of memory.
constexpr std::size_t kMaxFftLength = std::size_t{1} << 22;
constexpr int kMaxChannels = 1 << 16;
constexpr int kMaxOrder = 1 << 20;

// Counts index 0 as well, and stops at the last index a DCT of N values has. Order 12 with 20
// channels gives min(12, 19) + 1 = 13; order 30 gives 20, and analyze() fills the rest with zeros.
std::size_t coefficientsComputed(const MFCCParams& params) {
  return static_cast<std::size_t>(std::min(params.order, params.channelCount - 1)) + 1;
}

VOWELSTART_VECTOR_CLONES
double sumOfSquares(const float* __restrict x, std::size_t count) {
  double sum = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    // The square of a float fits a double exactly, so only the additions round. Their order
    // therefore decides the last bits of the sum.
    const double value = x[k];
    sum += value * value;
  }
  return sum;
}

VOWELSTART_VECTOR_CLONES
void preEmphasise(const float* __restrict x, double* __restrict y, std::size_t count, double alpha,
                  const double* __restrict window) {
  // The first sample has no predecessor and stands in for its own, hence the factor 1 - alpha.
  // With alpha 0.5, the samples 2, 3 become 1, 2. It is written without a test, so count must be
  // at least 1.
  y[0] = static_cast<double>(x[0]) * (1.0 - alpha);
  if (!window) {
    for (std::size_t k = 1; k < count; ++k)
      y[k] = static_cast<double>(x[k]) - static_cast<double>(x[k - 1]) * alpha;
    return;
  }
  // One pass: each value is still rounded after the difference, then after
  // the product with the window.
  y[0] = y[0] * window[0];
  for (std::size_t k = 1; k < count; ++k)
    y[k] = (static_cast<double>(x[k]) - static_cast<double>(x[k - 1]) * alpha) * window[k];
}

}  // namespace

std::size_t MFCCParams::effectiveFftLength() const {
  if (fftLength > 0) return static_cast<std::size_t>(fftLength);
  // The power must exceed the record length, not just reach it: 255 gives 256, but 256 gives 512.
  // A negative length counts as 0, as the cast would otherwise make it huge. The second condition
  // ends the doubling at the first power above kMaxFftLength, which problem() then refuses.
  std::size_t length = 2;
  while (length <= static_cast<std::size_t>(std::max(recordLength, 0)) && length <= kMaxFftLength)
    length *= 2;
  return length;
}

std::optional<std::string> MFCCParams::problem() const {
  if (recordLength < 1) return "frame length (-l) must be at least 1";
  if (fftLength < 0) return "FFT length (-L) must be positive";
  const std::size_t fft = effectiveFftLength();
  if (fft > kMaxFftLength)
    return "FFT length (-L) must be at most " + std::to_string(kMaxFftLength);
  // This also catches lengths chosen automatically: a record of 3 values leads to an FFT length of
  // 4 and is refused, unless -L gives a longer one.
  if (!isPowerOfTwo(fft) || fft < 8) return "FFT length (-L) must be a power of two, at least 8";
  if (fft < static_cast<std::size_t>(recordLength))
    return "FFT length (-L) must not be less than the frame length (-l)";
  if (recordLength == 1 && hammingWindow)
    return "the Hamming window (-w 0) needs a frame length (-l) of at least 2";
  // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
  // refused too.
  if (!(samplingRateKHz > 0.0) || !std::isfinite(samplingRateKHz))
    return "sampling frequency must be positive";
  if (order < 0 || order > kMaxOrder)
    return "order of cepstrum (-m) must be 0 to " + std::to_string(kMaxOrder);
  if (channelCount < 1 || channelCount > kMaxChannels)
    return "number of mel channels (-n) must be 1 to " + std::to_string(kMaxChannels);
  if (extraCount > 2) return "-E and -0 can add at most two values in all";
  return std::nullopt;
}

// The initialisers run in the order the members are declared: signal_ asks fft_ whether it has a
// buffer of its own, so fft_ must stay declared before it. The filterbank wants Hz, hence the
// factor 1000.
MFCCAnalyzer::MFCCAnalyzer(const MFCCParams& params)
    : params_(params),
      hamming_(params.hammingWindow
                   ? makeWindow(WindowType::hamming, params.recordLength, WindowNormalization::none)
                   : std::vector<double>{}),
      fft_(params.effectiveFftLength()),
      filterbank_(params.effectiveFftLength(), params.samplingRateKHz * 1000.0,
                  params.channelCount),
      dct_(params.channelCount, static_cast<int>(coefficientsComputed(params)), params.directDft),
      lifter_(coefficientsComputed(params), 1.0),
      signal_(fft_.takesSignalBuffer(static_cast<std::size_t>(params.recordLength))
                  ? 0
                  : static_cast<std::size_t>(params.recordLength)),
      magnitude_(params.effectiveFftLength() / 2),
      channels_(static_cast<std::size_t>(params.channelCount) + 2),
      logs_(static_cast<std::size_t>(params.channelCount)),
      coefficients_(coefficientsComputed(params)) {
  // Without liftering the factors keep their initial 1.0, and the division by zero for C = 0 is
  // avoided. With C = 22 the factor is 1 at k = 0 and 1 + 11 sin(pi/2) = 12 at k = 11.
  if (params.lifter > 0) {
    const double lifter = params.lifter;
    for (std::size_t k = 0; k < lifter_.size(); ++k)
      lifter_[k] =
          1.0 + (lifter / 2.0) * std::sin((std::numbers::pi * static_cast<double>(k)) / lifter);
  }
}

std::size_t MFCCAnalyzer::outputSize() const {
  return static_cast<std::size_t>(params_.order) + static_cast<std::size_t>(params_.extraCount);
}

void MFCCAnalyzer::analyze(std::span<const float> record, std::span<float> out) {
  const auto length = static_cast<std::size_t>(params_.recordLength);
  // The energy's sum is one long chain of dependent additions; it is made
  // only when -E asks for it.
  double energy = 0.0;
  if (params_.writesEnergy()) {
    const double squares = sumOfSquares(record.data(), length);
    // A record of zeros would give the logarithm of 0, minus infinity; it gets a large negative
    // number instead.
    energy = squares <= 0.0 ? -1.0e10 : std::log(squares);
  }

  const double* window = hamming_.empty() ? nullptr : hamming_.data();
  // The constructor asked the same question with the same length: signal_ is empty whenever this
  // branch is taken, so the two conditions must stay alike.
  if (fft_.takesSignalBuffer(length)) {
    // Pre-emphasised straight into the place the FFT reads from.
    preEmphasise(record.data(), fft_.signalBuffer(length).data(), length, params_.preEmphasis,
                 window);
    fft_.computeFromBuffer(magnitude_);
  } else {
    preEmphasise(record.data(), signal_.data(), length, params_.preEmphasis, window);
    fft_.compute(signal_, magnitude_);
  }
  filterbank_.apply(magnitude_, channels_);

  const auto n = static_cast<std::size_t>(params_.channelCount);
  double logSum = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    // Channels are numbered from 1 in channels_ and from 0 in logs_. With the default floor of 1.0
    // a weaker channel gives a log of 0.
    const double value = channels_[j + 1];
    logs_[j] = std::log(value < params_.logFloor ? params_.logFloor : value);
    logSum += logs_[j];
  }
  const double c0 = logSum * std::sqrt(2.0 / params_.channelCount);
  // The spill goes to the DCT as the plain sum, neither raised to the floor nor turned into a
  // logarithm.
  const double spill = channels_[n + 1];

  dct_.compute(logs_, spill, coefficients_);

  const auto order = static_cast<std::size_t>(params_.order);
  for (std::size_t k = 1; k <= order; ++k) {
    // k >= N: the DCT-II of N values is 0 at k = N; SPTK reads past its buffer here.
    out[k - 1] =
        k < coefficients_.size() ? static_cast<float>(lifter_[k] * coefficients_[k]) : 0.0f;
  }
  // With one extra this writes c0 or E; with two, E always comes second, so without c0First it
  // appears twice. Neither value is liftered. An energy that was not computed is never written, as
  // writesEnergy() covers the same cases.
  if (params_.extraCount >= 1) out[order] = static_cast<float>(params_.c0First ? c0 : energy);
  if (params_.extraCount >= 2) out[order + 1] = static_cast<float>(energy);
}

}  // namespace vowelstart::dsp
