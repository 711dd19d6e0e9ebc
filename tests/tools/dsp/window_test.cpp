/*
 * Checks the values makeWindow returns, through properties and a few exact numbers. Each type and
 * length pair runs through three parameterised tests: unit sum of squares under power
 * normalisation, unit sum under magnitude normalisation, and symmetry and peak height with none.
 * The pairs mix odd and even lengths, since only an odd length has a sample at the centre. A last
 * test pins single Blackman and Hamming values at length 5.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <vector>

#include "tools/dsp/window.h"

namespace vowelstart::dsp {
namespace {

struct WindowCase {
  WindowType type;
  int length;
};

// No default label, so a compiler that warns about unhandled enumerators can point here when
// WindowType gains one.
const char* nameOf(WindowType type) {
  switch (type) {
    case WindowType::blackman:
      return "blackman";
    case WindowType::hamming:
      return "hamming";
    case WindowType::hanning:
      return "hanning";
    case WindowType::bartlett:
      return "bartlett";
    case WindowType::trapezoid:
      return "trapezoid";
    case WindowType::rectangular:
      return "rectangular";
  }
  return "unknown";
}

// Listings and test names show the case as "hamming_256".
void PrintTo(const WindowCase& c, std::ostream* out) { *out << nameOf(c.type) << "_" << c.length; }

class WindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowTest, PowerNormalisationGivesUnitEnergy) {
  const auto [type, length] = GetParam();
  const std::vector<double> w = makeWindow(type, length, WindowNormalization::power);
  // The inner product of the window with itself is its sum of squares.
  const double energy = std::inner_product(w.begin(), w.end(), w.begin(), 0.0);
  EXPECT_NEAR(energy, 1.0, 1e-12);
}

TEST_P(WindowTest, MagnitudeNormalisationGivesUnitSum) {
  const auto [type, length] = GetParam();
  const std::vector<double> w = makeWindow(type, length, WindowNormalization::magnitude);
  EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 1.0, 1e-12);
}

TEST_P(WindowTest, IsSymmetricWithEndsAtTheFirstAndLastValue) {
  const auto [type, length] = GetParam();
  const std::vector<double> w = makeWindow(type, length, WindowNormalization::none);
  for (int i = 0; i < length; ++i) EXPECT_NEAR(w[i], w[length - 1 - i], 1e-12) << i;
  const double maximum = *std::max_element(w.begin(), w.end());
  // An even length straddles the peak, so its largest sample is just under 1: Hamming at 256
  // reaches about 0.99997.
  EXPECT_NEAR(maximum, 1.0,
              type == WindowType::bartlett || type == WindowType::trapezoid ? 0.01 : 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Types, WindowTest,
                         ::testing::Values(WindowCase{WindowType::blackman, 4096},
                                           WindowCase{WindowType::blackman, 255},
                                           WindowCase{WindowType::hamming, 256},
                                           WindowCase{WindowType::hanning, 1001},
                                           WindowCase{WindowType::bartlett, 257},
                                           WindowCase{WindowType::trapezoid, 1001},
                                           WindowCase{WindowType::rectangular, 16}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// With length 5 the cosines divide by 4, so index 2 is the exact centre: 0.42 + 0.5 + 0.08 = 1.
// Dividing by 5 would give about 0.85 there and leave the two ends unequal.
TEST(Window, BlackmanUsesDenominatorLengthMinusOne) {
  const std::vector<double> w = makeWindow(WindowType::blackman, 5, WindowNormalization::none);
  EXPECT_EQ(w[0], (0.42 - 0.5) + 0.08);  // -1.39e-17, not 0
  EXPECT_EQ(w[4], w[0]);
  EXPECT_NEAR(w[2], 1.0, 1e-15);
  const std::vector<double> hamming = makeWindow(WindowType::hamming, 5, WindowNormalization::none);
  EXPECT_NEAR(hamming[0], 0.08, 1e-15);
  EXPECT_NEAR(hamming[2], 1.0, 1e-15);
}

}  // namespace
}  // namespace vowelstart::dsp
