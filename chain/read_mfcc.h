// Loading the feature file that the chain wrote.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "chain/feature_file.h"
#include "core/mfcc_frames.h"
#include "core/parameters.h"

namespace vowelstart {

// Loads the feature file from its start: no header, frames of params.mfccDim
// floats in the machine's byte order, one every params.framePeriod samples;
// bytes after the last whole frame are ignored.
// The file is mapped into memory where the platform can (mapFeatureFile),
// else read. Throws RunFailure with "readMFCC(): ...(<file>)" when the file
// cannot be opened, sought or read.
MFCCFrames readMFCC(FeatureFile& featureFile, const FeatureParams& params);

// The reading half of readMFCC, on an open stream positioned at the start:
// all frames in one block; frames that come up short are a read error
// naming `description`. The frames' period is left for the caller to set.
MFCCFrames readMFCCFrames(std::FILE* file, std::int32_t frameCount, int mfccDim,
                          const std::string& description);

}  // namespace vowelstart
