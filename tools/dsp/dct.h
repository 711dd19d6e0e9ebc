// The DCT-II of SPTK 3.9's mfcc, computed SPTK's way for its rounding.
//
// SPTK forms the 2N-point complex sequence z = a + ib with
// a = (L0..L(N-1), L(N-1)..L0) and b = (G, 0, .., 0, G), where L are the log
// channel energies and G the filterbank's spill, takes its DFT (directly, or
// by FFT when N is a power of two) and rotates the first N bins. The real
// parts are the orthonormal DCT-II of L; b does not
// change them mathematically, but it does change their last bits, so it is
// kept here. SPTK's imaginary parts, which it outputs for k >= N, are not
// computed: the DCT-II of N values is 0 at k = N.
#pragma once

#include <span>
#include <vector>

#include "tools/dsp/fft.h"

namespace vowelstart::dsp {

class SptkDct {
 public:
  // channelCount N >= 1; coefficients D[0 .. outputCount-1] are computed,
  // outputCount <= N. directDft selects the direct DFT even when N is a
  // power of two (SPTK's -d).
  SptkDct(int channelCount, int outputCount, bool directDft);

  void compute(std::span<const double> logs, double spill, std::span<double> coefficients);

 private:
  void directSums(double spill);

  int channelCount_;
  bool useFft_;
  std::vector<double> a_;  // real input, then the DFT's real part when using the FFT
  std::vector<double> b_;  // imaginary input, likewise
  std::vector<double> realSums_;
  std::vector<double> imagSums_;
  std::vector<double> dftCos_;  // [n * outputCount + k], empty when computed on the fly
  std::vector<double> dftSin_;
  std::vector<double> rowCos_;  // one row n, when computed on the fly
  std::vector<double> rowSin_;
  std::vector<double> rotateRe_;
  std::vector<double> rotateIm_;
  std::vector<ComplexFft> fft_;  // one FFT of size 2N, or none
};

}  // namespace vowelstart::dsp
