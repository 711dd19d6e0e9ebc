#include "tools/dsp/mel_filterbank.h"

#include <cmath>

namespace vowelstart::dsp {

double MelFilterbank::mel(double frequencyHz) {
  return 1127.01048 * std::log(frequencyHz / 700.0 + 1.0);
}

MelFilterbank::MelFilterbank(std::size_t fftSize, double samplingRateHz, int channelCount)
    : channelCount_(channelCount) {
  const std::size_t half = fftSize / 2;
  const double maxMel = mel(samplingRateHz / 2.0);
  // points[j] is the end of channel j's triangle (j >= 1) and channel j+1's peak.
  std::vector<double> points(static_cast<std::size_t>(channelCount) + 1);
  for (std::size_t j = 0; j < points.size(); ++j)
    points[j] =
        ((static_cast<double>(j) + 1.0) / (static_cast<double>(channelCount) + 1.0)) * maxMel;

  firstBin_.assign(static_cast<std::size_t>(channelCount) + 2, half);
  firstBin_[0] = 1;
  fallingWeight_.assign(half, 0.0);
  risingWeight_.assign(half, 0.0);
  int c = 0;
  for (std::size_t k = 1; k < half; ++k) {
    const double frequency =
        (static_cast<double>(k) / static_cast<double>(half)) * (samplingRateHz / 2.0);
    const double binMel = mel(frequency);
    while (c < channelCount && points[static_cast<std::size_t>(c)] < binMel)
      firstBin_[static_cast<std::size_t>(++c)] = k;
    const double weight = (points[static_cast<std::size_t>(c)] - binMel) / points[0];
    fallingWeight_[k] = weight;
    risingWeight_[k] = 1.0 - weight;
  }
}

// Channel c's sum takes its rising-side bins, then its falling-side bins, in
// bin order, as SPTK adds them; two running sums in registers (channel c's
// and channel c + 1's) cover each range of bins.
void MelFilterbank::apply(std::span<const double> magnitude, std::span<double> channels) const {
  const auto n = static_cast<std::size_t>(channelCount_);
  channels[0] = 0.0;
  double rising = 0.0;
  for (std::size_t k = firstBin_[0]; k < firstBin_[1]; ++k)
    rising += risingWeight_[k] * magnitude[k];
  for (std::size_t c = 1; c <= n; ++c) {
    double falling = rising;
    double next = 0.0;
    for (std::size_t k = firstBin_[c]; k < firstBin_[c + 1]; ++k) {
      falling += magnitude[k] * fallingWeight_[k];
      next += risingWeight_[k] * magnitude[k];
    }
    channels[c] = falling;
    rising = next;
  }
  channels[n + 1] = rising;
}

}  // namespace vowelstart::dsp
