/*
 * Works out which samples a set of points needs before anything is read, so that one pass can
 * serve them all. Each point becomes an interval of possible starts, and the spans of its two ends
 * give the outer edges of a range. The ranges may overlap and come in any order, since
 * RecordingSamples sorts and merges them.
 */
#include "samples/point_samples.h"

#include <algorithm>

#include "common/sample_rate.h"
#include "samples/report_picture.h"

namespace vowelstart {
namespace {

struct Starts {
  double earliestSec = 0;
  double latestSec = 0;
};

// Where the search can place the start found from pointSec.
Starts searchStarts(double pointSec, const FeatureParams& features, const SearchParams& search) {
  // framePeriod counts samples, so a period of 441 is 0.01 s; with searchRange1 at 10, a point at
  // 1 s gives starts from 0.89 to 1.1 s.
  const double frameSec = static_cast<double>(features.framePeriod) / SAMPLE_RATE;
  const double range1 = static_cast<double>(search.searchRange1);
  return {pointSec - (range1 + 1) * frameSec, pointSec + range1 * frameSec};
}

}  // namespace

RefineParameters refineParameters(Refinement refinement) {
  return refinement == Refinement::recommended ? recommendedRefinement() : RefineParameters{};
}

SampleRange refinementNeeds(double pointSec, const FeatureParams& features,
                            const SearchParams& search, Refinement refinement) {
  const RefineParameters parameters = refineParameters(refinement);
  const Starts starts = searchStarts(pointSec, features, search);
  // Only the two extreme starts are tried: that covers those between them as long as refineSpan's
  // edges never move back when the start moves on.
  const SampleSpan earliest = refineSpan(starts.earliestSec, pointSec, parameters);
  const SampleSpan latest = refineSpan(starts.latestSec, pointSec, parameters);
  return {std::max<std::int64_t>(earliest.first, 0), latest.end};
}

SampleRange pictureNeeds(double pointSec, const FeatureParams& features, const SearchParams& search,
                         std::optional<Refinement> refinement) {
  Starts starts = searchStarts(pointSec, features, search);
  if (refinement) {
    // A refined start lies within the samples the refinement was given.
    const RefineParameters parameters = refineParameters(*refinement);
    const SampleSpan earliest = refineSpan(starts.earliestSec, pointSec, parameters);
    const SampleSpan latest = refineSpan(starts.latestSec, pointSec, parameters);
    // Only widened, so the picture of an unrefined start stays covered too.
    starts.earliestSec =
        std::min(starts.earliestSec, static_cast<double>(earliest.first) / SAMPLE_RATE);
    starts.latestSec = std::max(starts.latestSec, static_cast<double>(latest.end) / SAMPLE_RATE);
  }
  // A start at 1 s has its picture from 0.85 s: samples 37265 to 50935, margins included. A
  // negative first is left for RecordingSamples to clip.
  const SampleRange first = reportPictureSamples(pictureFirstSec(starts.earliestSec));
  const SampleRange last = reportPictureSamples(pictureFirstSec(starts.latestSec));
  return {first.first, last.end};
}

std::vector<SampleRange> pointNeeds(const std::vector<double>& pointsSec,
                                    const FeatureParams& features, const SearchParams& search,
                                    std::optional<Refinement> refinement, bool pictures) {
  std::vector<SampleRange> ranges;
  for (const double pointSec : pointsSec) {
    // With neither asked for, the list stays empty and the recording is not opened.
    if (refinement) ranges.push_back(refinementNeeds(pointSec, features, search, *refinement));
    if (pictures) ranges.push_back(pictureNeeds(pointSec, features, search, refinement));
  }
  return ranges;
}

RecordingSamples readPointSamples(const std::string& wavFile, const std::vector<double>& pointsSec,
                                  const FeatureParams& features, const SearchParams& search,
                                  std::optional<Refinement> refinement, bool pictures) {
  return RecordingSamples(wavFile, features.channel,
                          pointNeeds(pointsSec, features, search, refinement, pictures));
}

}  // namespace vowelstart
