// vowelstart's run settings: the analysis (core/analysis.h, with its
// defaults) and the program's own options. One record per process, filled by
// option parsing and read-only afterwards; the usage text shows whatever it
// holds when it is printed.
#pragma once

#include <optional>
#include <string>

#include "core/analysis.h"

namespace vowelstart {

struct Settings {
  Analysis analysis;  // -l, -p, -m, --channel, -t, -s1, -s2, -r, --recommended
  // -d: the folder of wavdump, frame, window and mfcc; without it they are
  // looked for.
  std::optional<std::string> toolDir;
  bool ppmOutput = false;   // -g: write the image instead of times
  std::string channelText;  // --channel's value as typed, which its refusal names
};

}  // namespace vowelstart
