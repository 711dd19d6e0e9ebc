#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "tools/dsp/framing.h"

#include "sample_source.h"

namespace vowelstart::dsp {
namespace {

using vowelstart::test_support::VectorSource;

// The frames by their definition, from the whole signal at once.
std::vector<float> referenceFrames(const std::vector<float>& s, FramingParams p) {
  const auto size = static_cast<std::int64_t>(s.size());
  const std::int64_t offset = p.centred ? p.length / 2 : 0;
  std::int64_t count = 0;
  if (size > 0) {
    if (p.period < p.length || !p.centred)
      count = (size + p.period - 1) / p.period;
    else
      count = 1 + (size - 1 + offset) / p.period;
  }
  std::vector<float> frames;
  for (std::int64_t i = 0; i < count; ++i)
    for (std::int64_t j = 0; j < p.length; ++j) {
      const std::int64_t t = i * p.period - offset + j;
      frames.push_back(t >= 0 && t < size ? s[static_cast<std::size_t>(t)] : 0.0f);
    }
  return frames;
}

struct FramingCase {
  int length;
  int period;
  int samples;
};

// Listings and test names show the case as "l8_p3_s25".
void PrintTo(const FramingCase& c, std::ostream* out) {
  *out << "l" << c.length << "_p" << c.period << "_s" << c.samples;
}

class FramerTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramerTest, StreamedFramesEqualTheDefinition) {
  const auto [length, period, sampleCount] = GetParam();
  std::vector<float> samples(static_cast<std::size_t>(sampleCount));
  for (std::size_t t = 0; t < samples.size(); ++t) samples[t] = static_cast<float>(t + 1);
  for (const bool centred : {true, false}) {
    const FramingParams params{length, period, centred};
    VectorSource source(samples);
    Framer framer(params);
    std::vector<float> frames;
    while (framer.next(source))
      frames.insert(frames.end(), framer.frame().begin(), framer.frame().end());
    EXPECT_EQ(frames, referenceFrames(samples, params)) << (centred ? "centred" : "not centred");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FramerTest,
    ::testing::Values(FramingCase{8, 3, 0}, FramingCase{8, 3, 1}, FramingCase{8, 3, 3},
                      FramingCase{8, 3, 4}, FramingCase{8, 3, 5}, FramingCase{8, 3, 9},
                      FramingCase{8, 3, 25}, FramingCase{8, 8, 17}, FramingCase{8, 11, 1},
                      FramingCase{8, 11, 7}, FramingCase{8, 11, 8}, FramingCase{8, 11, 30},
                      FramingCase{7, 2, 20}, FramingCase{1, 1, 5}, FramingCase{1, 4, 9},
                      FramingCase{4096, 441, 10000}, FramingCase{4096, 441, 100}),
    [](const auto& info) { return ::testing::PrintToString(info.param); });

// 1 s at 44.1 kHz in the program's frames (4096 samples, one every 256): 173.
TEST(Framer, CountsFramesByTheirCentreSample) {
  const std::vector<float> samples(44100, 1.0f);
  VectorSource source(samples);
  Framer framer({4096, 256, true});
  int frames = 0;
  while (framer.next(source)) ++frames;
  EXPECT_EQ(frames, 173);
}

}  // namespace
}  // namespace vowelstart::dsp
