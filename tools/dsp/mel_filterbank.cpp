#include "tools/dsp/mel_filterbank.h"

#include <algorithm>
#include <cmath>

#include "tools/dsp/vector_clones.h"

namespace vowelstart::dsp {
namespace {

// `run` bins of four lanes at once: eight independent sums, where one lane
// alone is two dependent chains of additions.
VOWELSTART_VECTOR_CLONES
void accumulateLanes(const double* __restrict magnitude, const double* __restrict falling,
                     const double* __restrict rising, const std::size_t* bins, std::size_t run,
                     double* fallingSums, double* risingSums) {
  const double* m0 = magnitude + bins[0];
  const double* m1 = magnitude + bins[1];
  const double* m2 = magnitude + bins[2];
  const double* m3 = magnitude + bins[3];
  const double* f0 = falling + bins[0];
  const double* f1 = falling + bins[1];
  const double* f2 = falling + bins[2];
  const double* f3 = falling + bins[3];
  const double* r0 = rising + bins[0];
  const double* r1 = rising + bins[1];
  const double* r2 = rising + bins[2];
  const double* r3 = rising + bins[3];
  double a0 = fallingSums[0], a1 = fallingSums[1], a2 = fallingSums[2], a3 = fallingSums[3];
  double b0 = risingSums[0], b1 = risingSums[1], b2 = risingSums[2], b3 = risingSums[3];
  for (std::size_t j = 0; j < run; ++j) {
    a0 += m0[j] * f0[j];
    b0 += r0[j] * m0[j];
    a1 += m1[j] * f1[j];
    b1 += r1[j] * m1[j];
    a2 += m2[j] * f2[j];
    b2 += r2[j] * m2[j];
    a3 += m3[j] * f3[j];
    b3 += r3[j] * m3[j];
  }
  fallingSums[0] = a0, fallingSums[1] = a1, fallingSums[2] = a2, fallingSums[3] = a3;
  risingSums[0] = b0, risingSums[1] = b1, risingSums[2] = b2, risingSums[3] = b3;
}

}  // namespace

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

  // Lanes of about equal numbers of bins; lane i > 0 first runs the segment
  // before its own, for the rising sum of its first channel.
  const std::size_t segments = static_cast<std::size_t>(channelCount) + 1;
  const std::size_t bins = half - 1;
  std::size_t lanes = 1;
  std::size_t counted = 0;
  for (std::size_t s = 0; s + 1 < segments && lanes < kLanes; ++s) {
    counted += firstBin_[s + 1] - firstBin_[s];
    if (counted * kLanes >= lanes * bins) {
      laneOwned_[lanes] = s + 1;
      laneBegin_[lanes] = s;
      laneEnd_[lanes - 1] = s + 1;
      ++lanes;
    }
  }
  laneEnd_[lanes - 1] = segments;
  // Lanes not needed run nothing.
  for (std::size_t i = lanes; i < kLanes; ++i) laneBegin_[i] = laneOwned_[i] = laneEnd_[i] = 0;
}

// Channel c's sum takes its rising-side bins (segment c - 1), then its
// falling-side bins (segment c), in bin order, as SPTK adds them. The
// segments are shared out among lanes that run side by side, each lane with
// two running sums (channel s's and channel s + 1's over segment s).
void MelFilterbank::apply(std::span<const double> magnitude, std::span<double> channels) const {
  const auto n = static_cast<std::size_t>(channelCount_);
  channels[0] = 0.0;
  std::array<std::size_t, kLanes> segment = laneBegin_;
  std::array<std::size_t, kLanes> bin{};
  std::array<double, kLanes> falling{};
  std::array<double, kLanes> rising{};
  std::array<bool, kLanes> running{};
  for (std::size_t i = 0; i < kLanes; ++i) {
    running[i] = segment[i] < laneEnd_[i];
    if (running[i]) bin[i] = firstBin_[segment[i]];
  }
  for (;;) {
    std::size_t run = magnitude.size();
    for (std::size_t i = 0; i < kLanes; ++i) {
      // Segment ends, several at once where segments are empty.
      while (running[i] && bin[i] == firstBin_[segment[i] + 1]) {
        const std::size_t s = segment[i];
        if (s >= laneOwned_[i] && s >= 1) channels[s] = falling[i];
        if (s == n) channels[n + 1] = rising[i];  // the spill
        falling[i] = rising[i];
        rising[i] = 0.0;
        running[i] = ++segment[i] < laneEnd_[i];
      }
      // A lane that has finished reads bins from 0 on, into sums never used.
      if (!running[i]) bin[i] = 0;
      if (running[i]) run = std::min(run, firstBin_[segment[i] + 1] - bin[i]);
    }
    if (run == magnitude.size()) break;  // no lane running
    accumulateLanes(magnitude.data(), fallingWeight_.data(), risingWeight_.data(), bin.data(), run,
                    falling.data(), rising.data());
    for (std::size_t i = 0; i < kLanes; ++i) bin[i] += run;
  }
}

}  // namespace vowelstart::dsp
