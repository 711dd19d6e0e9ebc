// Everything that decides a vowel's onset, as one value: how the features
// are made, how the start is searched for, and whether and how the start
// found is refined. Both programs parse their options into it, --recommended
// is expanded into it here and nowhere else, and every consumer (the
// features, the search, the refiner, the report) takes it whole.
#pragma once

#include <optional>
#include <string>

#include "core/parameters.h"

namespace vowelstart {

struct Analysis {
  FeatureParams features;                // -l, -p, -m, --channel
  SearchParams search;                   // -t, -s1, -s2
  std::optional<Refinement> refinement;  // -r or --recommended: the start refined

  // -r: the start refined, by --recommended's refinement when that was asked
  // for already, else by the standard one.
  void refineStarts();

  // --recommended: the frame length and threshold that, with the start moved
  // to where voicing begins by the recommended refinement, came closest on
  // the labelled corpora of every language we measured (docs/accuracy.md).
  // Options after it still change the frame length and threshold.
  void useRecommended();

  // What makes the features' or the search's parameters unusable, as
  // "-l 0: the frame length must be at least 1"; nothing when usable.
  std::optional<std::string> problem() const;
};

inline constexpr int kRecommendedFrameLength = 1024;
inline constexpr float kRecommendedThresholdCoef = 0.6f;

}  // namespace vowelstart
