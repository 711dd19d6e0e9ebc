// vowelstart's run settings: the analysis parameters (with their defaults
// from core/parameters.h) and the program's own options. One record per
// process, filled by option parsing and read-only afterwards; the usage text
// shows whatever it holds when it is printed.
#pragma once

#include <optional>
#include <string>

#include "core/parameters.h"

namespace vowelstart {

struct Settings {
  FeatureParams features;  // -l, -p, -m
  SearchParams search;     // -t, -s1, -s2
  // -d: the folder of wavdump, frame, window and mfcc; without it they are
  // looked for.
  std::optional<std::string> toolDir;
  bool ppmOutput = false;     // -g: write the image instead of times
  bool refineStarts = false;  // -r: starts after unvoiced stretches moved to the vowel's
  Refinement refinement = Refinement::standard;  // --recommended's, whatever follows it
  std::string channelText;  // --channel's value as typed, which its refusal names
};

}  // namespace vowelstart
