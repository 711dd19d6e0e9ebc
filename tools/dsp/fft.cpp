#include "tools/dsp/fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "tools/dsp/vector_clones.h"

namespace vowelstart::dsp {
namespace {

// Complex values (16 bytes each, split into re and im) per block that the
// later stages finish one block at a time: 16 KiB, half a first-level cache.
constexpr std::size_t kCacheBlock = 1024;

// Four doubles at a time, with the compiler's vector extension: each lane
// performs exactly the scalar operation (the baseline build splits it into
// two SSE2 halves).
using Double4 = double __attribute__((vector_size(32)));

// Picks lanes i0..i3 of a and b together (4..7 are b's).
#if defined(__clang__)
#define SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
using Index4 = long long __attribute__((vector_size(32)));
#define SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, Index4{i0, i1, i2, i3})
#endif

// By reference: a vector passed by value would change the ABI between the
// two builds of the function.
inline void load(Double4& v, const double* p) { std::memcpy(&v, p, sizeof v); }
inline void store(double* p, const Double4& v) { std::memcpy(p, &v, sizeof v); }

// SPTK's butterfly pairs p = j with q = j + h in every block of 2h values; the
// sum stays at p, the difference is rotated into q. The stage with half-span
// 4: each block of 8 values holds its four pairs side by side, one vector each.
VOWELSTART_VECTOR_CLONES
void butterflyStageSpan4(double* re, double* im, std::size_t size, const double* cosines,
                         const double* sines) {
  Double4 wc, ws;
  load(wc, cosines);
  load(ws, sines);
  for (std::size_t base = 0; base < size; base += 8) {
    Double4 xp, yp, xq, yq;
    load(xp, re + base);
    load(yp, im + base);
    load(xq, re + base + 4);
    load(yq, im + base + 4);
    const Double4 t1 = xp - xq;
    const Double4 t2 = yp - yq;
    store(re + base, xp + xq);
    store(im + base, yp + yq);
    store(re + base + 4, wc * t1 + ws * t2);
    store(im + base + 4, wc * t2 - ws * t1);
  }
}

// Two stages at once, half-spans h and h/2 (h >= 8): the same butterflies as
// two calls of butterflyStage, with half the passes over memory.
VOWELSTART_VECTOR_CLONES
void butterflyTwoStages(double* re, double* im, std::size_t size, std::size_t h, const double* cosA,
                        const double* sinA, const double* cosB, const double* sinB) {
  const std::size_t q = h / 2;
  for (std::size_t base = 0; base < size; base += 2 * h) {
    double* ra = re + base;
    double* rb = re + base + q;
    double* rc = re + base + h;
    double* rd = re + base + h + q;
    double* ia = im + base;
    double* ib = im + base + q;
    double* ic = im + base + h;
    double* id = im + base + h + q;
    for (std::size_t j = 0; j < q; j += 4) {
      Double4 wcA, wsA;
      load(wcA, cosA + j);
      load(wsA, sinA + j);
      Double4 wcC, wsC;
      load(wcC, cosA + j + q);
      load(wsC, sinA + j + q);
      Double4 wcB, wsB;
      load(wcB, cosB + j);
      load(wsB, sinB + j);
      Double4 xa, ya;
      load(xa, ra + j);
      load(ya, ia + j);
      Double4 xb, yb;
      load(xb, rb + j);
      load(yb, ib + j);
      Double4 xc, yc;
      load(xc, rc + j);
      load(yc, ic + j);
      Double4 xd, yd;
      load(xd, rd + j);
      load(yd, id + j);
      // half-span h: (a, c) and (b, d)
      Double4 t1 = xa - xc;
      Double4 t2 = ya - yc;
      const Double4 a0 = xa + xc;
      const Double4 a1 = ya + yc;
      const Double4 c0 = wcA * t1 + wsA * t2;
      const Double4 c1 = wcA * t2 - wsA * t1;
      t1 = xb - xd;
      t2 = yb - yd;
      const Double4 b0 = xb + xd;
      const Double4 b1 = yb + yd;
      const Double4 d0 = wcC * t1 + wsC * t2;
      const Double4 d1 = wcC * t2 - wsC * t1;
      // half-span h/2: (a, b) and (c, d)
      t1 = a0 - b0;
      t2 = a1 - b1;
      store(ra + j, a0 + b0);
      store(ia + j, a1 + b1);
      store(rb + j, wcB * t1 + wsB * t2);
      store(ib + j, wcB * t2 - wsB * t1);
      t1 = c0 - d0;
      t2 = c1 - d1;
      store(rc + j, c0 + d0);
      store(ic + j, c1 + d1);
      store(rd + j, wcB * t1 + wsB * t2);
      store(id + j, wcB * t2 - wsB * t1);
    }
  }
}

// The first two stages (half-spans h = size/2 and h/2) of a transform whose
// upper half is zero, with its lower half taken straight from a real signal:
// z[j] = y[2j] + i y[2j+1]. This is firstStageUpperZero and then the second
// half of butterflyTwoStages, value for value, in one pass that also replaces
// the copy of the signal into split arrays. Needs h/2 >= 4.
VOWELSTART_VECTOR_CLONES
void firstTwoStagesFromPairs(const double* y, double* re, double* im, std::size_t size,
                             const double* cosA, const double* sinA, const double* cosB,
                             const double* sinB) {
  const std::size_t h = size / 2;
  const std::size_t q = h / 2;
  for (std::size_t j = 0; j < q; j += 4) {
    Double4 v0, v1, v2, v3;
    load(v0, y + 2 * j);
    load(v1, y + 2 * j + 4);
    load(v2, y + 2 * (j + q));
    load(v3, y + 2 * (j + q) + 4);
    const Double4 xa = SHUFFLE4(v0, v1, 0, 2, 4, 6), ya = SHUFFLE4(v0, v1, 1, 3, 5, 7);
    const Double4 xb = SHUFFLE4(v2, v3, 0, 2, 4, 6), yb = SHUFFLE4(v2, v3, 1, 3, 5, 7);
    Double4 wcA, wsA, wcC, wsC, wcB, wsB;
    load(wcA, cosA + j);
    load(wsA, sinA + j);
    load(wcC, cosA + j + q);
    load(wsC, sinA + j + q);
    load(wcB, cosB + j);
    load(wsB, sinB + j);
    // half-span h: a and b stay, c and d are their rotations (the upper half is 0)
    const Double4 c0 = wcA * xa + wsA * ya;
    const Double4 c1 = wcA * ya - wsA * xa;
    const Double4 d0 = wcC * xb + wsC * yb;
    const Double4 d1 = wcC * yb - wsC * xb;
    // half-span h/2: (a, b) and (c, d)
    Double4 t1 = xa - xb;
    Double4 t2 = ya - yb;
    store(re + j, xa + xb);
    store(im + j, ya + yb);
    store(re + j + q, wcB * t1 + wsB * t2);
    store(im + j + q, wcB * t2 - wsB * t1);
    t1 = c0 - d0;
    t2 = c1 - d1;
    store(re + h + j, c0 + d0);
    store(im + h + j, c1 + d1);
    store(re + h + q + j, wcB * t1 + wsB * t2);
    store(im + h + q + j, wcB * t2 - wsB * t1);
  }
}

// The last two stages (h = 2 with its two twiddles, then h = 1, where SPTK
// does not multiply) fused with the bit-reversed reordering. The four values
// of block g (positions 4g .. 4g+3) end at rev(g) + {0, m/2, m/4, 3m/4}, so
// four blocks at a time are transposed into vectors and stored contiguously.
// groupStart[k] = 4 rev(k) over quarter = m/4 entries, quarter >= 4.
VOWELSTART_VECTOR_CLONES
void lastStagesReordered(const double* re, const double* im, double* outRe, double* outIm,
                         std::size_t quarter, const std::size_t* groupStart, const double* cosines,
                         const double* sines) {
  const Double4 c0 = {cosines[0], cosines[0], cosines[0], cosines[0]};
  const Double4 s0 = {sines[0], sines[0], sines[0], sines[0]};
  const Double4 c1 = {cosines[1], cosines[1], cosines[1], cosines[1]};
  const Double4 s1 = {sines[1], sines[1], sines[1], sines[1]};
  for (std::size_t k = 0; k < quarter; k += 4) {
    Double4 x[4], y[4];
    for (std::size_t part = 0; part < 2; ++part) {
      const double* source = part == 0 ? re : im;
      Double4 v0, v1, v2, v3;
      load(v0, source + groupStart[k]);
      load(v1, source + groupStart[k + 1]);
      load(v2, source + groupStart[k + 2]);
      load(v3, source + groupStart[k + 3]);
      const Double4 t0 = SHUFFLE4(v0, v1, 0, 4, 2, 6), t1 = SHUFFLE4(v0, v1, 1, 5, 3, 7);
      const Double4 t2 = SHUFFLE4(v2, v3, 0, 4, 2, 6), t3 = SHUFFLE4(v2, v3, 1, 5, 3, 7);
      Double4* lanes = part == 0 ? x : y;  // lanes[e]: value e of each of the four blocks
      lanes[0] = SHUFFLE4(t0, t2, 0, 1, 4, 5);
      lanes[2] = SHUFFLE4(t0, t2, 2, 3, 6, 7);
      lanes[1] = SHUFFLE4(t1, t3, 0, 1, 4, 5);
      lanes[3] = SHUFFLE4(t1, t3, 2, 3, 6, 7);
    }
    Double4 t1 = x[0] - x[2];
    Double4 t2 = y[0] - y[2];
    const Double4 r0 = x[0] + x[2], i0 = y[0] + y[2];
    const Double4 r2 = c0 * t1 + s0 * t2, i2 = c0 * t2 - s0 * t1;
    t1 = x[1] - x[3];
    t2 = y[1] - y[3];
    const Double4 r1 = x[1] + x[3], i1 = y[1] + y[3];
    const Double4 r3 = c1 * t1 + s1 * t2, i3 = c1 * t2 - s1 * t1;
    store(outRe + k, r0 + r1);
    store(outIm + k, i0 + i1);
    store(outRe + k + 2 * quarter, r0 - r1);
    store(outIm + k + 2 * quarter, i0 - i1);
    store(outRe + k + quarter, r2 + r3);
    store(outIm + k + quarter, i2 + i3);
    store(outRe + k + 3 * quarter, r2 - r3);
    store(outIm + k + 3 * quarter, i2 - i3);
  }
}

// The first stage when the upper half is all zero: t1 = re[p], t2 = im[p], and
// re[p] + 0 = re[p]. The values equal the full butterfly's, up to the sign of
// a zero, which no later sum, product or magnitude can turn into a difference.
VOWELSTART_VECTOR_CLONES
void firstStageUpperZero(double* __restrict reP, double* __restrict imP, double* __restrict reQ,
                         double* __restrict imQ, std::size_t h, const double* __restrict cosines,
                         const double* __restrict sines) {
  for (std::size_t j = 0; j < h; ++j) {
    const double t1 = reP[j];
    const double t2 = imP[j];
    reQ[j] = cosines[j] * t1 + sines[j] * t2;
    imQ[j] = cosines[j] * t2 - sines[j] * t1;
  }
}

// SPTK's split step from the half-size complex FFT Z to the real signal's
// spectrum, and its magnitude.
VOWELSTART_VECTOR_CLONES
void splitMagnitude(const double* __restrict re, const double* __restrict im, std::size_t half,
                    const double* __restrict cosines, const double* __restrict sines,
                    double* __restrict magnitude) {
  for (std::size_t t = 1; t < half; ++t) {
    const std::size_t u = half - t;
    const double yt = im[t] + im[u];
    const double xt = re[t] - re[u];
    const double a = (((re[t] + re[u]) + cosines[t] * yt) - sines[t] * xt) * 0.5;
    const double b = (((im[u] - im[t]) + sines[t] * yt) + cosines[t] * xt) * 0.5;
    magnitude[t] = std::sqrt(a * a + b * b);
  }
}

}  // namespace

bool isPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

std::vector<double> sptkSineTable(std::size_t size) {
  const double step = (std::numbers::pi / static_cast<double>(size)) * 2.0;
  std::vector<double> table(3 * size / 4 + 1);
  for (std::size_t k = 0; k < table.size(); ++k) table[k] = std::sin(static_cast<double>(k) * step);
  table[size / 2] = 0.0;
  return table;
}

ComplexFft::ComplexFft(std::size_t size) : size_(size), scratchRe_(size), scratchIm_(size) {
  if (size < 4 || !isPowerOfTwo(size))
    throw std::invalid_argument("FFT size must be a power of two >= 4");
  const std::vector<double> sine = sptkSineTable(size);
  const std::size_t quarter = size / 4;
  for (std::size_t h = size / 2; h >= 2; h /= 2) {
    const std::size_t stride = size / (2 * h);
    for (std::size_t j = 0; j < h; ++j) {
      stageSin_.push_back(sine[j * stride]);
      stageCos_.push_back(sine[j * stride + quarter]);
    }
  }
  std::size_t bits = 0;
  while ((std::size_t{1} << bits) < size) ++bits;
  bitReversed_.resize(size);
  for (std::size_t k = 0; k < size; ++k) {
    std::size_t reversed = 0;
    for (std::size_t b = 0; b < bits; ++b)
      if (k & (std::size_t{1} << b)) reversed |= std::size_t{1} << (bits - 1 - b);
    bitReversed_[k] = reversed;
  }
  groupStart_.resize(size / 4);
  // Output k of the last stages comes from block rev(k) of size/4 blocks;
  // rev over all bits of 4k is that block's index.
  for (std::size_t k = 0; k < size / 4; ++k) groupStart_[k] = 4 * bitReversed_[4 * k];
}

void ComplexFft::transform(std::span<double> re, std::span<double> im, std::size_t nonzeroCount) {
  transformInto(re, im, scratchRe_, scratchIm_, nonzeroCount);
  std::copy(scratchRe_.begin(), scratchRe_.end(), re.begin());
  std::copy(scratchIm_.begin(), scratchIm_.end(), im.begin());
}

void ComplexFft::transformInto(std::span<double> re, std::span<double> im, std::span<double> outRe,
                               std::span<double> outIm, std::size_t nonzeroCount) const {
  double* r = re.data();
  double* i = im.data();
  std::size_t h = size_ / 2;
  if (nonzeroCount <= h && h >= 4) {
    firstStageUpperZero(r, i, r + h, i + h, h, stageCos(h), stageSin(h));
    laterStages(r, i, outRe.data(), outIm.data(), h / 2);
  } else {
    laterStages(r, i, outRe.data(), outIm.data(), h);
  }
}

void ComplexFft::transformPairsInto(const double* y, std::span<double> re, std::span<double> im,
                                    std::span<double> outRe, std::span<double> outIm) const {
  const std::size_t h = size_ / 2;
  firstTwoStagesFromPairs(y, re.data(), im.data(), size_, stageCos(h), stageSin(h), stageCos(h / 2),
                          stageSin(h / 2));
  laterStages(re.data(), im.data(), outRe.data(), outIm.data(), h / 4);
}

void ComplexFft::middleStages(double* r, double* i, std::size_t count, std::size_t h) const {
  for (; h >= 8; h /= 4)
    butterflyTwoStages(r, i, count, h, stageCos(h), stageSin(h), stageCos(h / 2), stageSin(h / 2));
  if (h == 4) butterflyStageSpan4(r, i, count, stageCos(4), stageSin(4));
}

void ComplexFft::laterStages(double* r, double* i, double* outRe, double* outIm,
                             std::size_t h) const {
  // After the stages of half-span h, each block of 2h values is transformed
  // on its own. Once such a block fits the first-level cache, it goes through
  // all its remaining stages before the next block is touched: the same
  // butterflies on the same values, with fewer passes over the whole array.
  for (; h >= 8 && 2 * h > kCacheBlock; h /= 4)
    butterflyTwoStages(r, i, size_, h, stageCos(h), stageSin(h), stageCos(h / 2), stageSin(h / 2));
  const std::size_t block = std::min(2 * h, size_);
  for (std::size_t base = 0; base < size_; base += block)
    middleStages(r + base, i + base, block, h);
  // The stages of half-spans 2 and 1 remain.
  if (size_ >= 16) {
    lastStagesReordered(r, i, outRe, outIm, size_ / 4, groupStart_.data(), stageCos(2),
                        stageSin(2));
    return;
  }
  // Sizes 4 and 8 hold fewer than the four blocks that lastStagesReordered
  // transposes, so their last two stages stay scalar. At h = 1 the twiddle is
  // 1, which SPTK does not multiply by, so neither do we.
  const double c0 = stageCos(2)[0], s0 = stageSin(2)[0];
  const double c1 = stageCos(2)[1], s1 = stageSin(2)[1];
  for (std::size_t p = 0; p < size_; p += 4) {
    double t1 = r[p] - r[p + 2];
    double t2 = i[p] - i[p + 2];
    const double r0 = r[p] + r[p + 2];
    const double i0 = i[p] + i[p + 2];
    const double r2 = c0 * t1 + s0 * t2;
    const double i2 = c0 * t2 - s0 * t1;
    t1 = r[p + 1] - r[p + 3];
    t2 = i[p + 1] - i[p + 3];
    const double r1 = r[p + 1] + r[p + 3];
    const double i1 = i[p + 1] + i[p + 3];
    const double r3 = c1 * t1 + s1 * t2;
    const double i3 = c1 * t2 - s1 * t1;
    r[p] = r0 + r1;
    i[p] = i0 + i1;
    r[p + 1] = r0 - r1;
    i[p + 1] = i0 - i1;
    r[p + 2] = r2 + r3;
    i[p + 2] = i2 + i3;
    r[p + 3] = r2 - r3;
    i[p + 3] = i2 - i3;
  }
  for (std::size_t k = 0; k < size_; ++k) {
    outRe[k] = r[bitReversed_[k]];
    outIm[k] = i[bitReversed_[k]];
  }
}

RealFftMagnitude::RealFftMagnitude(std::size_t size)
    : size_(size),
      half_(size >= 8 && isPowerOfTwo(size)
                ? size / 2
                : throw std::invalid_argument("real FFT size must be a power of two >= 8")),
      splitCos_(size / 2),
      splitSin_(size / 2),
      re_(size / 2),
      im_(size / 2),
      spectrumRe_(size / 2),
      spectrumIm_(size / 2),
      signal_(takesSignalBuffer(size / 2) ? size / 2 : 0) {
  const std::vector<double> sine = sptkSineTable(size);
  for (std::size_t t = 1; t < size / 2; ++t) {
    splitSin_[t] = sine[t];
    splitCos_[t] = sine[t + size / 4];
  }
}

std::span<double> RealFftMagnitude::signalBuffer(std::size_t count) {
  // Values past the signal must be 0; only those a longer signal left are
  // cleared again.
  std::fill(signal_.begin() + static_cast<std::ptrdiff_t>(count),
            signal_.begin() + static_cast<std::ptrdiff_t>(std::max(count, signalCount_)), 0.0);
  signalCount_ = count;
  return std::span<double>(signal_).first(count);
}

void RealFftMagnitude::computeFromBuffer(std::span<double> magnitude) {
  half_.transformPairsInto(signal_.data(), re_, im_, spectrumRe_, spectrumIm_);
  magnitude[0] = 0.0;
  splitMagnitude(spectrumRe_.data(), spectrumIm_.data(), size_ / 2, splitCos_.data(),
                 splitSin_.data(), magnitude.data());
}

void RealFftMagnitude::compute(std::span<const double> signal, std::span<double> magnitude) {
  const std::size_t half = size_ / 2;
  const std::size_t count = std::min(signal.size(), size_);
  if (takesSignalBuffer(count)) {
    std::copy_n(signal.begin(), count, signalBuffer(count).begin());
    computeFromBuffer(magnitude);
    return;
  }
  const std::size_t pairs = count / 2;
  for (std::size_t n = 0; n < pairs; ++n) {
    re_[n] = signal[2 * n];
    im_[n] = signal[2 * n + 1];
  }
  std::fill(re_.begin() + static_cast<std::ptrdiff_t>(pairs), re_.end(), 0.0);
  std::fill(im_.begin() + static_cast<std::ptrdiff_t>(pairs), im_.end(), 0.0);
  if (count % 2) re_[pairs] = signal[count - 1];
  half_.transformInto(re_, im_, spectrumRe_, spectrumIm_, (count + 1) / 2);
  magnitude[0] = 0.0;
  splitMagnitude(spectrumRe_.data(), spectrumIm_.data(), half, splitCos_.data(), splitSin_.data(),
                 magnitude.data());
}

}  // namespace vowelstart::dsp
