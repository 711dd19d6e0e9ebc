#include "tools/dsp/mel_filterbank.h"

#include <algorithm>
#include <cmath>

namespace vowelstart::dsp {

double MelFilterbank::mel(double frequencyHz) { return 1127.01048 * std::log(frequencyHz / 700.0 + 1.0); }

MelFilterbank::MelFilterbank(std::size_t fftSize, double samplingRateHz, int channelCount)
    : channelCount_(channelCount) {
  const std::size_t half = fftSize / 2;
  const double maxMel = mel(samplingRateHz / 2.0);
  // points[j] is the end of channel j's triangle (j >= 1) and channel j+1's peak.
  std::vector<double> points(static_cast<std::size_t>(channelCount) + 1);
  for (int j = 0; j <= channelCount; ++j)
    points[static_cast<std::size_t>(j)] =
        (static_cast<double>(j + 1) / static_cast<double>(channelCount + 1)) * maxMel;

  channelOfBin_.assign(half, 0);
  fallingWeight_.assign(half, 0.0);
  risingWeight_.assign(half, 0.0);
  int c = 0;
  for (std::size_t k = 1; k < half; ++k) {
    const double frequency = (static_cast<double>(k) / static_cast<double>(half)) * (samplingRateHz / 2.0);
    const double binMel = mel(frequency);
    while (c < channelCount && points[static_cast<std::size_t>(c)] < binMel) ++c;
    const double weight = (points[static_cast<std::size_t>(c)] - binMel) / points[0];
    channelOfBin_[k] = c;
    fallingWeight_[k] = weight;
    risingWeight_[k] = 1.0 - weight;
  }
}

void MelFilterbank::apply(std::span<const double> magnitude, std::span<double> channels) const {
  std::fill(channels.begin(), channels.end(), 0.0);
  const std::size_t half = channelOfBin_.size();
  for (std::size_t k = 1; k < half; ++k) {
    const auto c = static_cast<std::size_t>(channelOfBin_[k]);
    if (c >= 1) channels[c] += magnitude[k] * fallingWeight_[k];
    channels[c + 1] += risingWeight_[k] * magnitude[k];
  }
}

}  // namespace vowelstart::dsp
