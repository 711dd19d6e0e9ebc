// The analysis parameters in two groups: those that shape the features
// (-l, -p, -m, and the channel read) and those of the search (-t, -s1, -s2). Each group holds its
// defaults and its own check; a front end wraps them in its options, and the
// tests and benchmarks take them from here.
#pragma once

#include <optional>
#include <string>

namespace vowelstart {

// The most channels a WAV file can name.
inline constexpr int kMaxChannel = 65535;

struct FeatureParams {
  int frameLength = 4096;  // -l: samples per analysis frame
  int framePeriod = 256;   // -p: samples between frames
  int mfccDim = 30;        // -m: coefficients per frame
  int channel = 1;         // the recording's channel, counted from 1

  // What makes these unusable, as "-l 0: the frame length must be at least
  // 1"; nothing when they can be used.
  std::optional<std::string> problem() const;
};

struct SearchParams {
  float thresholdCoef = 0.8f;  // -t: share of a narrow frame's mean distance
  int searchRange1 = 100;      // -s1: wide range, point - s1 .. point + s1 - 1
  int searchRange2 = 10;       // -s2: narrow range, point - s2 .. point + s2 - 1

  // What makes these unusable (a narrow range wider than the wide one, a
  // range whose double leaves 32 bits), as for FeatureParams.
  std::optional<std::string> problem() const;
};

// Which refinement moves the found starts when they are refined: -r's, or
// --recommended's, which also moves starts found in the vowel before and
// looks further back (refine/refine_onset.h).
enum class Refinement { standard, recommended };

}  // namespace vowelstart
