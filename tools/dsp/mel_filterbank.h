// SPTK 3.9's mel filterbank over a magnitude spectrum.
//
// N triangular channels evenly spaced on the mel scale
// mel(f) = 1127.01048 ln(f/700 + 1): channel j (1..N) rises from mel (j-1)D
// to its peak at jD and falls to (j+1)D, with D = mel(fs/2) / (N+1). Bins
// between channel N's peak and the Nyquist frequency also feed the rising side
// of a channel N+1 that does not exist; SPTK keeps that sum (the "spill") next
// to the channels, and it enters the DCT, so we compute it too.
#pragma once

#include <array>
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
  // The sums run in this many lanes side by side (see apply()).
  static constexpr std::size_t kLanes = 4;

  int channelCount_;
  // Bins k with firstBin_[s] <= k < firstBin_[s + 1] (segment s) lie between
  // mel points s - 1 and s: on the falling side of channel s and the rising
  // side of s + 1.
  std::vector<std::size_t> firstBin_;
  std::vector<double> fallingWeight_;  // per bin: share of channel s
  std::vector<double> risingWeight_;   // per bin: 1 - fallingWeight, share of channel s + 1
  // Lane i runs segments laneBegin_[i] .. laneEnd_[i] - 1 and gives the
  // channels of segments from laneOwned_[i] on; a lane's first segment, when
  // it owns it not, only starts its rising sum.
  std::array<std::size_t, kLanes> laneBegin_{};
  std::array<std::size_t, kLanes> laneOwned_{};
  std::array<std::size_t, kLanes> laneEnd_{};
};

}  // namespace vowelstart::dsp
