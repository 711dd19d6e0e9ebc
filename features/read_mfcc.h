// Loading the feature file that the chain wrote.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "features/feature_file.h"
#include "features/mfcc_frames.h"

namespace vowelstart {

// Loads the feature file from its start: no header, frames of mfccDim floats
// in the machine's byte order; bytes after the last whole frame are ignored.
// Throws RunFailure with "readMFCC(): ...(<file>)" when the file cannot be
// opened, sought or read.
MFCCFrames readMFCC(FeatureFile& featureFile, int mfccDim);

// The frame-reading half of readMFCC, on an open stream positioned at the
// start; a frame that comes up short is a read error naming `description`.
MFCCFrames readMFCCFrames(std::FILE* file, std::int32_t frameCount, int mfccDim,
                          const std::string& description);

}  // namespace vowelstart
