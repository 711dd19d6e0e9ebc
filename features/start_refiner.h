// The found starts moved by the onset refinement (refine/, the option -r of
// both programs), on samples read from the recording with the WAV reader the
// tools share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/analysis.h"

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

  // The refined start for a start found from a point given to the constructor.
  double refine(double startSec, double pointSec) const;

 private:
  struct Stretch {
    std::int64_t first = 0;  // the recording's sample at samples[0]
    std::vector<float> samples;
  };
  Refinement refinement_;
  std::vector<Stretch> stretches_;  // in order, apart from each other
};

}  // namespace vowelstart
