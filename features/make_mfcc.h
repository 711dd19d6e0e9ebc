// Making the features: the chain run once for the whole recording.
#pragma once

#include <string>

#include "cli/settings.h"
#include "features/feature_file.h"

namespace vowelstart {

// Runs the chain for wavFile into featureFile; throws RunFailure with one
// "makeMFCC(): ..." line when a stage could not start or failed.
void makeMFCC(const std::string& wavFile, FeatureFile& featureFile, const Settings& settings);

}  // namespace vowelstart
