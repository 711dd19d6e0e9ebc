// Cutting a sample stream into overlapping frames, as SPTK's `frame` does.
//
// Frame i holds the samples s[i*P - offset + j], j = 0..L-1, where offset is
// floor(L/2) for centred frames and 0 otherwise; samples outside the signal
// are 0. A frame is produced while its key sample exists: sample i*P, except
// for centred frames with P >= L, where it is the frame's first sample (and
// frame 0 always, given at least one sample). Only one frame is held in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vowelstart::dsp {

struct FramingParams {
  int length = 256;  // L, samples per frame
  int period = 100;  // P, samples between frame starts
  bool centred = true;
};

class Framer {
 public:
  // Requires length >= 1 and period >= 1.
  explicit Framer(FramingParams params);

  // Fills the next frame from `source` (anything with read(span<float>) and
  // skip(count), both returning how many values there were). Returns false
  // when there are no more frames.
  template <class Source>
  bool next(Source& source);

  std::span<const float> frame() const { return buffer_; }

 private:
  std::int64_t keySample(std::int64_t frameIndex) const;

  FramingParams params_;
  std::int64_t offset_;
  std::vector<float> buffer_;
  std::int64_t frameIndex_ = 0;
  std::int64_t samplesRead_ = 0;
  bool done_ = false;
};

template <class Source>
bool Framer::next(Source& source) {
  if (done_) return false;
  const auto length = static_cast<std::size_t>(params_.length);
  const auto period = static_cast<std::size_t>(params_.period);
  std::span<float> buffer(buffer_);
  auto fill = [&](std::span<float> part) {
    const std::size_t got = source.read(part);
    std::fill(part.begin() + static_cast<std::ptrdiff_t>(got), part.end(), 0.0f);
    samplesRead_ += static_cast<std::int64_t>(got);
  };
  if (frameIndex_ == 0) {
    const auto lead = static_cast<std::size_t>(offset_);
    std::fill_n(buffer.begin(), lead, 0.0f);
    fill(buffer.subspan(lead));
  } else if (period < length) {
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(period), buffer.end(), buffer.begin());
    fill(buffer.subspan(length - period));
  } else {
    samplesRead_ += static_cast<std::int64_t>(source.skip(period - length));
    fill(buffer);
  }
  if (keySample(frameIndex_) >= samplesRead_) {
    done_ = true;
    return false;
  }
  ++frameIndex_;
  return true;
}

}  // namespace vowelstart::dsp
