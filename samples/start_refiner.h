// The found starts moved by the onset refinement (refine/, the option -r of
// both programs), on samples read from the recording with the WAV reader the
// tools share.
#pragma once

#include <string>
#include <vector>

#include "common/run_failure.h"
#include "core/analysis.h"
#include "samples/recording_samples.h"

namespace vowelstart {

class StartRefiner {
 public:
  // Reads the samples of the features' channel that the starts found for these points
  // can need (each point's wide search range and the refinement's margins),
  // so that refining can no longer fail once results are printed. Throws
  // RunFailure when the recording cannot be read.
  // The analysis's refinement (the standard one when it names none).
  StartRefiner(const std::string& wavFile, const std::vector<double>& pointsSec,
               const Analysis& analysis);

  // On samples read ahead (readPointSamples, with this refinement).
  StartRefiner(RecordingSamples samples, Refinement refinement);

  // The refined start for a start found from a point whose samples were read.
  double refine(double startSec, double pointSec) const;

 private:
  Refinement refinement_;
  RecordingSamples samples_;
};

// The failure of -r when the samples of wavFile could not be read: why.
RunFailure refinerReadFailure(const std::string& wavFile, const RunFailure& why);

}  // namespace vowelstart
