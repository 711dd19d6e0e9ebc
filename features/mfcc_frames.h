// The loaded features: one row of mfccDim 32-bit floats per analysis frame,
// frame i standing for sample i x framePeriod.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vowelstart {

struct MFCCFrames {
  std::int32_t frameCount = 0;
  std::vector<std::vector<float>> vectors;  // [frame][coefficient]
};

// Loads a feature file: no header, frames of mfccDim floats in the machine's
// byte order; bytes after the last whole frame are ignored. Throws RunFailure
// with "readMFCC(): ..." when the file cannot be opened, sought or read.
MFCCFrames readMFCC(const std::string& featurePath, int mfccDim);

// The frame-reading half of readMFCC, on an open stream positioned at the
// start; a frame that comes up short is a read error naming featurePath.
MFCCFrames readMFCCFrames(std::FILE* file, std::int32_t frameCount, int mfccDim,
                          const std::string& featurePath);

}  // namespace vowelstart
