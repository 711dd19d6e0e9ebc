// Test signals in memory, and a source that feeds them to a dsp::Framer.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace vowelstart::test_support {

// Hands out a signal held in memory, as dsp::Framer::next expects of a source.
class VectorSource {
 public:
  explicit VectorSource(const std::vector<float>& samples) : samples_(samples) {}
  std::size_t read(std::span<float> dst) {
    const std::size_t count = std::min(dst.size(), samples_.size() - position_);
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), count, dst.begin());
    position_ += count;
    return count;
  }
  std::size_t skip(std::size_t count) {
    const std::size_t skipped = std::min(count, samples_.size() - position_);
    position_ += skipped;
    return skipped;
  }

 private:
  const std::vector<float>& samples_;
  std::size_t position_ = 0;
};

// amplitude * sin(2 pi frequency t), sampled at 44.1 kHz.
inline std::vector<float> sine(std::size_t count, double frequency, double amplitude) {
  std::vector<float> samples(count);
  for (std::size_t n = 0; n < count; ++n)
    samples[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency *
                                                         static_cast<double>(n) / 44100.0));
  return samples;
}

}  // namespace vowelstart::test_support
