// Making the features by the chain: run once for the whole recording.
#pragma once

#include <string>

#include "chain/feature_file.h"
#include "core/parameters.h"
#include "process/termination.h"

namespace vowelstart {

// Runs the chain of the tools in toolDir for wavFile into featureFile.
// Throws a makeMFCCFailure ("makeMFCC(): ...") when a stage could not start
// or failed, and Interrupted when `watch` (may be null) caught a signal.
void makeMFCC(const std::string& wavFile, FeatureFile& featureFile, const FeatureParams& params,
              const std::string& toolDir, const TerminationWatch* watch);

}  // namespace vowelstart
