// The loaded features: one row of mfccDim 32-bit floats per analysis frame,
// frame i standing for sample i x framePeriod. The rows lie one after another
// in one block: the feature file mapped into memory, or read into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vowelstart {

struct MFCCFrames {
  std::int32_t frameCount = 0;
  int mfccDim = 0;
  // frameCount x mfccDim values, frame after frame; null without frames.
  std::shared_ptr<const float> values;

  // Frame i's mfccDim coefficients.
  const float* frame(std::size_t i) const {
    return values.get() + i * static_cast<std::size_t>(mfccDim);
  }
};

// Frames of mfccDim values each, taken from `values` (frame after frame;
// values after the last whole frame are dropped).
inline MFCCFrames framesFromValues(std::vector<float> values, int mfccDim) {
  MFCCFrames frames;
  frames.mfccDim = mfccDim;
  frames.frameCount = static_cast<std::int32_t>(values.size() / static_cast<std::size_t>(mfccDim));
  if (frames.frameCount > 0) {
    auto block = std::make_shared<std::vector<float>>(std::move(values));
    frames.values = std::shared_ptr<const float>(block, block->data());
  }
  return frames;
}

}  // namespace vowelstart
