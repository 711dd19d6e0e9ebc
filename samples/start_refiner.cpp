/*
 * Moves found vowel starts with samples that are read from the recording once, when the object is
 * built, and kept in memory. One constructor reads the samples for all the points and turns a
 * reader's failure into one that speaks of -r; the other takes samples read elsewhere. Each later
 * refine() call works out the span it needs and cuts it from what was kept.
 */
#include "samples/start_refiner.h"

#include <utility>

#include "refine/refine_onset.h"
#include "samples/point_samples.h"

namespace vowelstart {
namespace {

RecordingSamples refinementSamples(const std::string& wavFile, const std::vector<double>& pointsSec,
                                   const FeatureParams& features, const SearchParams& search,
                                   Refinement refinement) {
  try {
    return readPointSamples(wavFile, pointsSec, features, search, refinement, false);
  } catch (const RunFailure& failure) {
    throw refinerReadFailure(wavFile, failure);
  }
}

}  // namespace

RunFailure refinerReadFailure(const std::string& wavFile, const RunFailure& why) {
  // The reader's messages begin with the path, which ours names already.
  std::string text = why.what();
  // The 2 is the length of ": ", so for a.wav the message "a.wav: no data" becomes "no data"; a
  // message without that prefix is kept whole.
  if (text.starts_with(wavFile + ": ")) text.erase(0, wavFile.size() + 2);
  return RunFailure("StartRefiner(): cannot read the samples of " + wavFile + " for -r: " + text);
}

// The same fallback serves the reading and the stored refinement, so refine() asks for spans by
// the refinement the samples were read for.
StartRefiner::StartRefiner(const std::string& wavFile, const std::vector<double>& pointsSec,
                           const Analysis& analysis)
    : StartRefiner(refinementSamples(wavFile, pointsSec, analysis.features, analysis.search,
                                     analysis.refinement.value_or(Refinement::standard)),
                   analysis.refinement.value_or(Refinement::standard)) {}

StartRefiner::StartRefiner(RecordingSamples samples, Refinement refinement)
    : refinement_(refinement), samples_(std::move(samples)) {}

double StartRefiner::refine(double startSec, double pointSec) const {
  const RefineParameters parameters = refineParameters(refinement_);
  const SampleSpan span = refineSpan(startSec, pointSec, parameters);
  const std::optional<RecordingSamples::Overlap> overlap =
      samples_.overlapping({span.first, span.end});
  if (!overlap) return startSec;  // no sample of the recording around it
  return refineOnset(overlap->samples, overlap->first, startSec, pointSec, parameters);
}

}  // namespace vowelstart
