// What the points of one recording need of its samples: -r's stretch around
// each point's possible starts, and the report's picture around each start
// it can show. Both are read together, in one pass (RecordingSamples).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "refine/refine_onset.h"
#include "samples/recording_samples.h"

namespace vowelstart {

// What refine/ is given for each refinement.
RefineParameters refineParameters(Refinement refinement);

// The samples -r's refinement of a start found from pointSec can read: the
// start lies within the wide search range, (searchRange1 + 1) frames before
// the point to searchRange1 after it, and the refinement reaches past either
// end.
SampleRange refinementNeeds(double pointSec, const FeatureParams& features,
                            const SearchParams& search, Refinement refinement);

// The samples the report's picture of the start found from pointSec can
// show, the start refined (with `refinement`) or not.
SampleRange pictureNeeds(double pointSec, const FeatureParams& features, const SearchParams& search,
                         std::optional<Refinement> refinement);

// The samples that these points need: with `refinement`, what -r reads;
// with `pictures`, what the report shows.
std::vector<SampleRange> pointNeeds(const std::vector<double>& pointsSec,
                                    const FeatureParams& features, const SearchParams& search,
                                    std::optional<Refinement> refinement, bool pictures);

// Those samples of the features' channel, read in one pass. Throws
// RunFailure with the reader's message when the recording cannot be read.
RecordingSamples readPointSamples(const std::string& wavFile, const std::vector<double>& pointsSec,
                                  const FeatureParams& features, const SearchParams& search,
                                  std::optional<Refinement> refinement, bool pictures);

}  // namespace vowelstart
