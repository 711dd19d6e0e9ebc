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
  // Bins k with firstBin_[c] <= k < firstBin_[c + 1] lie between mel points
  // c - 1 and c: on the falling side of channel c and the rising side of c + 1.
  std::vector<std::size_t> firstBin_;
  std::vector<double> fallingWeight_;  // per bin: share of channel c
  std::vector<double> risingWeight_;   // per bin: 1 - fallingWeight, share of channel c + 1
};

}  // namespace vowelstart::dsp
