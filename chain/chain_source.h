// The features of a recording from the external chain: the tools in a folder
// run as wavdump | frame | window | mfcc into a private feature file, which
// is read back and removed. Every failure is one documented line.
#pragma once

#include <string>

#include "core/mfcc_frames.h"
#include "core/parameters.h"
#include "process/termination.h"

namespace vowelstart {

// Throws RunFailure with the line ("makeMFCC(): ..." or "readMFCC(): ...")
// when the chain or its file fails, and Interrupted when `watch` (may be
// null) caught a termination signal; the feature file is gone either way.
MFCCFrames featuresFromChain(const std::string& wavFile, const FeatureParams& params,
                             const std::string& toolDir, const TerminationWatch* watch = nullptr);

}  // namespace vowelstart
