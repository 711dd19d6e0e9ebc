#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/dsp/fft.h"

namespace vowelstart::dsp {
namespace {

using LongComplex = std::complex<long double>;

std::vector<LongComplex> directDft(const std::vector<double>& re, const std::vector<double>& im) {
  const std::size_t size = re.size();
  std::vector<LongComplex> result(size);
  for (std::size_t k = 0; k < size; ++k)
    for (std::size_t n = 0; n < size; ++n) {
      const long double angle = -2.0L * std::numbers::pi_v<long double> *
                                static_cast<long double>((n * k) % size) /
                                static_cast<long double>(size);
      result[k] += LongComplex(re[n], im[n]) * LongComplex(std::cos(angle), std::sin(angle));
    }
  return result;
}

std::vector<double> randomValues(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 1000.0);
  std::vector<double> values(count);
  for (double& v : values) v = normal(generator);
  return values;
}

class ComplexFftTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ComplexFftTest, MatchesDirectDft) {
  const std::size_t size = GetParam();
  std::vector<double> re = randomValues(size, 1);
  std::vector<double> im = randomValues(size, 2);
  const std::vector<LongComplex> expected = directDft(re, im);
  ComplexFft fft(size);
  fft.transform(re, im);
  const double scale = 1000.0 * std::sqrt(static_cast<double>(size));
  for (std::size_t k = 0; k < size; ++k) {
    EXPECT_NEAR(re[k], static_cast<double>(expected[k].real()),
                1e-12 * scale * static_cast<double>(size))
        << k;
    EXPECT_NEAR(im[k], static_cast<double>(expected[k].imag()),
                1e-12 * scale * static_cast<double>(size))
        << k;
  }
}

// The shortcut for a zero upper half must give the very bits of the full
// butterflies.
TEST_P(ComplexFftTest, ZeroUpperHalfShortcutIsBitIdentical) {
  const std::size_t size = GetParam();
  std::vector<double> re = randomValues(size, 3);
  std::vector<double> im = randomValues(size, 4);
  for (std::size_t n = size / 2; n < size; ++n) re[n] = im[n] = 0.0;
  std::vector<double> shortRe = re, shortIm = im;
  ComplexFft fft(size);
  fft.transform(re, im);
  fft.transform(shortRe, shortIm, size / 2);
  EXPECT_EQ(shortRe, re);
  EXPECT_EQ(shortIm, im);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ComplexFftTest, ::testing::Values(4, 8, 16, 32, 64, 1024, 2048),
                         [](const auto& info) { return "size" + std::to_string(info.param); });

struct RealCase {
  std::size_t size;
  std::size_t signalLength;
};

// Listings and test names show the case as "size512_signal300".
void PrintTo(const RealCase& c, std::ostream* out) {
  *out << "size" << c.size << "_signal" << c.signalLength;
}

class RealFftMagnitudeTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealFftMagnitudeTest, MatchesDirectDftMagnitude) {
  const auto [size, signalLength] = GetParam();
  const std::vector<double> signal = randomValues(signalLength, 5);
  std::vector<double> padded(size, 0.0);
  std::copy(signal.begin(), signal.end(), padded.begin());
  const std::vector<LongComplex> expected = directDft(padded, std::vector<double>(size, 0.0));
  RealFftMagnitude fft(size);
  std::vector<double> magnitude(size / 2, -1.0);
  fft.compute(signal, magnitude);
  EXPECT_EQ(magnitude[0], 0.0);
  const double tolerance = 1e-12 * 1000.0 * static_cast<double>(size);
  for (std::size_t k = 1; k < size / 2; ++k)
    EXPECT_NEAR(magnitude[k], static_cast<double>(std::abs(expected[k])), tolerance) << k;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealFftMagnitudeTest,
                         ::testing::Values(RealCase{8, 8}, RealCase{8, 5}, RealCase{16, 16},
                                           RealCase{64, 31}, RealCase{512, 300},
                                           RealCase{4096, 2048}, RealCase{4096, 4096},
                                           RealCase{8192, 4096}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// A signal of at most half the size goes through the first two stages in one
// pass (straight from the signal's pairs); the general path, taken when one
// more value (a 0) is given, must give the same bits.
TEST(RealFftMagnitude, ShortSignalPathIsBitIdentical) {
  for (const auto [size, signalLength] :
       {RealCase{64, 31}, RealCase{512, 256}, RealCase{8192, 4096}, RealCase{8192, 4001}}) {
    RealFftMagnitude fft(size);
    ASSERT_TRUE(fft.takesSignalBuffer(signalLength));
    std::vector<double> signal = randomValues(signalLength, 6);
    std::vector<double> viaPairs(size / 2), general(size / 2);
    fft.compute(signal, viaPairs);
    signal.resize(size / 2 + 1, 0.0);
    fft.compute(signal, general);
    for (std::size_t k = 0; k < size / 2; ++k)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(viaPairs[k]), std::bit_cast<std::uint64_t>(general[k]))
          << "size " << size << ", bin " << k;
  }
}

TEST(SptkSineTable, HasExactZerosWhereSptkPutsThem) {
  const std::vector<double> table = sptkSineTable(16);
  ASSERT_EQ(table.size(), 13u);
  EXPECT_EQ(table[0], 0.0);
  EXPECT_EQ(table[4], 1.0);  // sin(pi/2), the cosine of index 0
  EXPECT_EQ(table[8], 0.0);  // sin(pi) would be 1.2e-16; SPTK sets 0
  EXPECT_EQ(table[12], -1.0);
}

TEST(FftSizes, RejectsSizesThatAreNotPowersOfTwo) {
  EXPECT_THROW(ComplexFft(2), std::invalid_argument);
  EXPECT_THROW(ComplexFft(12), std::invalid_argument);
  EXPECT_THROW(RealFftMagnitude(4), std::invalid_argument);
  EXPECT_THROW(RealFftMagnitude(1000), std::invalid_argument);
}

}  // namespace
}  // namespace vowelstart::dsp
