// The run settings: one record per process, filled by option parsing and
// read-only afterwards. The defaults live here and nowhere else; the usage
// text shows whatever the record holds when it is printed.
#pragma once

#include <string>

namespace vowelstart {

struct Settings {
  std::string toolDir = ".";   // -d: folder of wavdump, frame, window, mfcc
  int frameLength = 4096;      // -l: samples per analysis frame
  int framePeriod = 256;       // -p: samples between frames
  int mfccDim = 30;            // -m: coefficients per frame
  float thresholdCoef = 0.8f;  // -t: share of a column's mean distance
  int searchRange1 = 100;      // -s1: wide range, point - s1 .. point + s1 - 1
  int searchRange2 = 10;       // -s2: narrow range, point - s2 .. point + s2 - 1
  bool ppmOutput = false;      // -g: write the image instead of times
};

}  // namespace vowelstart
