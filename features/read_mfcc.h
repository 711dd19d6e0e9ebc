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
// The file is mapped into memory where the platform can (mapFeatureFile),
// else read. Throws RunFailure with "readMFCC(): ...(<file>)" when the file
// cannot be opened, sought or read.
MFCCFrames readMFCC(FeatureFile& featureFile, int mfccDim);

// The reading half of readMFCC, on an open stream positioned at the start:
// all frames in one block; frames that come up short are a read error
// naming `description`.
MFCCFrames readMFCCFrames(std::FILE* file, std::int32_t frameCount, int mfccDim,
                          const std::string& description);

}  // namespace vowelstart
