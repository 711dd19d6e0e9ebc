// Cutting a sample stream into overlapping frames, as SPTK's `frame` does.
//
// Frame i holds the samples s[i*P - offset + j], j = 0..L-1, where offset is
// floor(L/2) for centred frames and 0 otherwise; samples outside the signal
// are 0. A frame is produced while its key sample exists: sample i*P, except
// for centred frames with P >= L, where it is the frame's first sample (and
// frame 0 always, given at least one sample). A block of the signal a little
// longer than a frame is held in memory; each frame is handed out where it
// lies in the block, which moves up only when the next frame would not fit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vowelstart::dsp {

struct FramingParams {
  int length = 256;  // L, samples per frame
  int period = 100;  // P, samples between frame starts
  bool centred = true;
};

class Framer {
 public:
  // Requires length >= 1 and period >= 1. With firstFrame > 0 the frames
  // begin there: the source must then start at the signal's sample
  // firstSample(), and frame i is the same as in a pass from frame 0.
  explicit Framer(FramingParams params, std::int64_t firstFrame = 0);

  // The sample a Framer starting at firstFrame reads first (0 or more).
  static std::int64_t firstSample(FramingParams params, std::int64_t firstFrame);

  // How many frames a signal of sampleCount samples gives.
  static std::int64_t frameCount(FramingParams params, std::int64_t sampleCount);

  // Makes the next frame from `source` (anything with read(span<float>) and
  // skip(count), both returning how many values there were). Returns false
  // when there are no more frames.
  template <class Source>
  bool next(Source& source);

  // The frame that next() made, valid until its next call.
  std::span<const float> frame() const {
    return {block_.get() + frameStart_, static_cast<std::size_t>(params_.length)};
  }

 private:
  std::int64_t keySample(std::int64_t frameIndex) const;

  FramingParams params_;
  std::int64_t offset_;
  std::size_t capacity_;  // values the block can hold
  std::unique_ptr<float[]> block_;
  std::int64_t blockFirst_;    // signal index of block_[0]
  std::size_t blockSize_ = 0;  // values of the block that hold the signal (or its zeros)
  std::int64_t samplesRead_ = 0;
  bool inputEnded_ = false;
  std::size_t frameStart_ = 0;
  std::int64_t frameIndex_ = 0;
  bool done_ = false;
};

template <class Source>
bool Framer::next(Source& source) {
  if (done_) return false;
  const std::int64_t first = frameIndex_ * params_.period - offset_;
  std::int64_t blockEnd = blockFirst_ + static_cast<std::int64_t>(blockSize_);
  if (first + params_.length > blockFirst_ + static_cast<std::int64_t>(capacity_)) {
    // Keep only what this frame still needs (none of it, when P > L).
    const auto kept = static_cast<std::size_t>(std::max<std::int64_t>(0, blockEnd - first));
    std::copy(block_.get() + (blockSize_ - kept), block_.get() + blockSize_, block_.get());
    blockFirst_ = first;
    blockSize_ = kept;
    if (blockEnd < first && !inputEnded_) {
      // The samples between two frames, when P > L, are read and dropped.
      const auto gap = static_cast<std::size_t>(first - std::max<std::int64_t>(blockEnd, 0));
      samplesRead_ += static_cast<std::int64_t>(source.skip(gap));
      inputEnded_ = samplesRead_ < first;
    }
    blockEnd = first + static_cast<std::int64_t>(kept);
  }
  const std::int64_t frameEnd = first + params_.length;
  if (blockEnd < frameEnd) {
    float* const from = block_.get() + blockSize_;
    const auto wanted = static_cast<std::size_t>(frameEnd - blockEnd);
    // Before the signal's start (frame 0, centred) there are only zeros.
    const auto zeros =
        static_cast<std::size_t>(std::clamp<std::int64_t>(-blockEnd, 0, frameEnd - blockEnd));
    std::fill_n(from, zeros, 0.0f);
    std::size_t got = 0;
    if (!inputEnded_) {
      got = source.read(std::span<float>(from + zeros, wanted - zeros));
      samplesRead_ += static_cast<std::int64_t>(got);
      inputEnded_ = got < wanted - zeros;
    }
    std::fill(from + zeros + got, from + wanted, 0.0f);
    blockSize_ += wanted;
  }
  if (inputEnded_ && keySample(frameIndex_) >= samplesRead_) {
    done_ = true;
    return false;
  }
  frameStart_ = static_cast<std::size_t>(first - blockFirst_);
  ++frameIndex_;
  return true;
}

}  // namespace vowelstart::dsp
