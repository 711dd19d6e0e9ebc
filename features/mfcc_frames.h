// The loaded features: one row of mfccDim 32-bit floats per analysis frame,
// frame i standing for sample i x framePeriod.
#pragma once

#include <cstdint>
#include <vector>

namespace vowelstart {

struct MFCCFrames {
  std::int32_t frameCount = 0;
  std::vector<std::vector<float>> vectors;  // [frame][coefficient]
};

}  // namespace vowelstart
