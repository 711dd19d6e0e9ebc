// SPTK 3.9's mel filterbank over a magnitude spectrum.
//
// N triangular channels evenly spaced on the mel scale
// mel(f) = 1127.01048 ln(f/700 + 1): channel j (1..N) rises from mel (j-1)D
// to its peak at jD and falls to (j+1)D, with D = mel(fs/2) / (N+1). Bins
// between channel N's peak and the Nyquist frequency also feed the rising side
// of a channel N+1 that does not exist; SPTK keeps that sum (the "spill") next
// to the channels, and it enters the DCT, so we compute it too.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vowelstart::dsp {

class MelFilterbank {
 public:
  // fftSize: even FFT length; samplingRateHz > 0; channelCount >= 1.
  MelFilterbank(std::size_t fftSize, double samplingRateHz, int channelCount);

  int channelCount() const { return channelCount_; }

  // magnitude[k] for k = 1 .. fftSize/2 - 1 (DC and Nyquist are not used).
  // channels gets channelCount + 2 values: [0] unused (0), [1..N] the channel
  // outputs, [N+1] the spill.
  void apply(std::span<const double> magnitude, std::span<double> channels) const;

  static double mel(double frequencyHz);

 private:
  int channelCount_;
  std::vector<int> channelOfBin_;         // per bin k: the first mel point at or above the bin
  std::vector<double> fallingWeight_;     // share of channel c, falling side
  std::vector<double> risingWeight_;      // 1 - fallingWeight, share of channel c + 1
};

}  // namespace vowelstart::dsp
