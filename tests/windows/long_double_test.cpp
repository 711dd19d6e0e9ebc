// The search sums in long double and relies on a 64-bit significand. Under
// MinGW-w64 long double is the x87 80-bit type, and the runtime's startup
// leaves the x87 unit at full precision; a build or runtime that set it to
// 53 bits (as some Windows runtimes do) would silently round like double.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

TEST(LongDouble, IsTheX87ExtendedType) {
  EXPECT_EQ(LDBL_MANT_DIG, 64);
  EXPECT_GE(sizeof(long double), 10u);
}

TEST(LongDouble, ArithmeticKeepsA64BitSignificandAtRunTime) {
  // volatile: the sum is computed by the x87 unit as the program runs, not
  // folded by the compiler.
  volatile long double one = 1.0L;
  volatile long double tiny = std::ldexp(1.0L, -60);
  const long double sum = one + tiny;
  EXPECT_NE(sum, 1.0L);
  EXPECT_EQ(sum - one, tiny);
}

TEST(LongDouble, X87ControlWordSelectsFullPrecision) {
  unsigned short controlWord = 0;
  __asm__ volatile("fnstcw %0" : "=m"(controlWord));
  EXPECT_EQ(controlWord & 0x300u, 0x300u) << "control word " << std::hex << controlWord;
}

}  // namespace
