// MFCC analysis of one record, as SPTK 3.9's mfcc computes it, with one
// mended fault: SPTK writes, at every index k >= N (N mel channels), values it
// reads past the end of its DCT's real outputs (lift(N) G / sqrt(N) at k = N,
// G being the filterbank's spill), not cepstral coefficients. We write 0
// there, the DCT-II's value at k = N. Every other value matches SPTK's bits.
//
// Per record x[0..l-1]: energy E = ln(sum x^2); pre-emphasis; optional
// Hamming window; magnitude spectrum of the zero-padded FFT (DC and Nyquist
// left out); mel filterbank; ln with a floor; c0 = sqrt(2/N) sum of the logs;
// DCT-II; liftering 1 + (C/2) sin(pi k / C). Output: c1..cM, then the extras.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/dsp/dct.h"
#include "tools/dsp/fft.h"
#include "tools/dsp/mel_filterbank.h"

namespace vowelstart::dsp {

struct MFCCParams {
  int recordLength = 256;         // l, values per input record
  int fftLength = 0;              // F; 0 means the smallest power of two above l
  double samplingRateKHz = 16.0;  // the mel scale's sampling rate, in kHz
  int order = 12;                 // M, coefficients c1..cM written
  int channelCount = 20;          // N, mel channels
  int lifter = 22;                // C; C <= 0 means no liftering
  double preEmphasis = 0.97;      // y[0] = (1 - a) x[0], y[k] = x[k] - a x[k-1]
  double logFloor = 1.0;          // channel values below it are raised to it
  bool hammingWindow = true;
  bool directDft = false;  // DCT by direct DFT even when N is a power of two
  // Values written after c1..cM (0, 1 or 2): the first is c0 when c0First,
  // otherwise E; the second is E. (SPTK's -0 toggles c0First, and every -0 or
  // -E adds one value.)
  int extraCount = 0;
  bool c0First = false;

  // Whether E is among the values written after c1..cM.
  bool writesEnergy() const { return extraCount == 2 || (extraCount == 1 && !c0First); }
  // F as used: fftLength, or the smallest power of two above l.
  std::size_t effectiveFftLength() const;
  // Why these parameters cannot be used, or nothing when they can.
  std::optional<std::string> problem() const;
};

class MFCCAnalyzer {
 public:
  // params must have no problem().
  explicit MFCCAnalyzer(const MFCCParams& params);

  std::size_t recordLength() const { return static_cast<std::size_t>(params_.recordLength); }
  std::size_t outputSize() const;

  // record: recordLength values; out: outputSize() values.
  void analyze(std::span<const float> record, std::span<float> out);

 private:
  MFCCParams params_;
  std::vector<double> hamming_;
  RealFftMagnitude fft_;
  MelFilterbank filterbank_;
  SptkDct dct_;
  std::vector<double> lifter_;  // factor for k = 0..min(M, N-1)
  std::vector<double> signal_;  // only where the FFT takes no signal of its own
  std::vector<double> magnitude_;
  std::vector<double> channels_;
  std::vector<double> logs_;
  std::vector<double> coefficients_;
};

}  // namespace vowelstart::dsp
