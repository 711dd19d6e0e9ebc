// The features of one recording: one row of mfccDim 32-bit floats per
// analysis frame, frame i standing for sample i x framePeriod. The rows lie
// one after another in one block, shared by everyone who reads them (the
// feature file mapped into memory, or frames made in this process); nothing
// changes them once made, so any number of threads may search them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vowelstart {

struct MFCCFrames {
  std::int32_t frameCount = 0;
  int mfccDim = 0;
  int framePeriod = 0;  // samples between frames
  // frameCount x mfccDim values, frame after frame; null without frames.
  std::shared_ptr<const float> values;

  // Frame i's mfccDim coefficients.
  const float* frame(std::size_t i) const {
    return values.get() + i * static_cast<std::size_t>(mfccDim);
  }
};

}  // namespace vowelstart
