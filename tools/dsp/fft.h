// Radix-2 FFTs with SPTK 3.9's arithmetic: the same twiddle values and the
// same operations in every butterfly, so the results match SPTK to the bit.
// Any accurate FFT agrees with these to about 1e-16; the last bits decide
// whether our tools reproduce SPTK's bytes.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vowelstart::dsp {

bool isPowerOfTwo(std::size_t n);

// sin(k * ((pi / size) * 2)) for k = 0 .. 3*size/4, with the value at size/2
// set to exactly 0. The cosine of index k is the sine of index k + size/4.
std::vector<double> sptkSineTable(std::size_t size);

// Forward complex DFT, X[k] = sum x[n] e^(-2 pi i n k / size), decimation in
// frequency, on split real and imaginary arrays.
class ComplexFft {
 public:
  // `size` is a power of two, at least 4.
  explicit ComplexFft(std::size_t size);

  std::size_t size() const { return size_; }

  // Transforms re and im (each `size` long) in place; the result is in natural
  // order. Values at index >= nonzeroCount must be 0: when that is at most
  // half the size, the first stage skips the zeros (bit-identical results).
  void transform(std::span<double> re, std::span<double> im, std::size_t nonzeroCount);
  void transform(std::span<double> re, std::span<double> im) { transform(re, im, size_); }

  // The same, leaving the result in outRe and outIm and garbage in re and im.
  void transformInto(std::span<double> re, std::span<double> im, std::span<double> outRe,
                     std::span<double> outIm, std::size_t nonzeroCount) const;

  // The transform of z[j] = y[2j] + i y[2j+1] for j < size/2 and 0 above, the
  // same values as transformInto gives; y holds `size` values. re and im are
  // scratch. Needs size >= 32.
  void transformPairsInto(const double* y, std::span<double> re, std::span<double> im,
                          std::span<double> outRe, std::span<double> outIm) const;

 private:
  // The twiddles of the stage with half-span h: stages from h = size/2 down
  // to 2 lie one after another, h values each, so this one starts at
  // size/2 + size/4 + ... + 2h = size - 2h.
  const double* stageCos(std::size_t h) const { return stageCos_.data() + (size_ - 2 * h); }
  const double* stageSin(std::size_t h) const { return stageSin_.data() + (size_ - 2 * h); }

  // The stages from half-span h down to 4 on `count` values (whole blocks of
  // 2h), two at a time.
  void middleStages(double* re, double* im, std::size_t count, std::size_t h) const;

  // The stages from half-span h down, into outRe and outIm in natural order.
  void laterStages(double* re, double* im, double* outRe, double* outIm, std::size_t h) const;

  std::size_t size_;
  std::vector<double> stageCos_;  // per stage with half-span h >= 2: h values, largest h first
  std::vector<double> stageSin_;
  std::vector<std::size_t> bitReversed_;
  std::vector<std::size_t> groupStart_;  // first position of the block that ends at k, k < size/4
  std::vector<double> scratchRe_;
  std::vector<double> scratchIm_;
};

// Magnitude spectrum of a real signal through SPTK's real FFT (a complex FFT
// of half the size and SPTK's split step).
class RealFftMagnitude {
 public:
  // `size` is a power of two, at least 8.
  explicit RealFftMagnitude(std::size_t size);

  std::size_t size() const { return size_; }

  // signal: at most size() values, the rest taken as 0. Writes |X[t]| into
  // magnitude[t] for t = 1 .. size()/2 - 1 and 0 into magnitude[0];
  // magnitude has size()/2 values.
  void compute(std::span<const double> signal, std::span<double> magnitude);

  // A signal of at most size()/2 values, as from MFCC's frames, can be
  // written where the transform reads it: into signalBuffer(count), then
  // computeFromBuffer (the same values as compute gives). Only where
  // takesSignalBuffer(count).
  bool takesSignalBuffer(std::size_t count) const { return count <= size_ / 2 && size_ >= 64; }
  std::span<double> signalBuffer(std::size_t count);
  void computeFromBuffer(std::span<double> magnitude);

 private:
  std::size_t size_;
  ComplexFft half_;
  std::vector<double> splitCos_;  // index t = 1 .. size/2 - 1
  std::vector<double> splitSin_;
  std::vector<double> re_;
  std::vector<double> im_;
  std::vector<double> spectrumRe_;
  std::vector<double> spectrumIm_;
  std::vector<double> signal_;  // size/2 values for signalBuffer, 0 past the signal
  std::size_t signalCount_ = 0;
};

}  // namespace vowelstart::dsp
