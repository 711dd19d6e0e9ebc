// How feature parameters become the four stages' options: the one place
// where -l, -p and -m turn into what wavdump, frame, window and mfcc are told.
//
//   wavdump -1 -f WAV | frame -l L -p P | window -l L -n 1 |
//   mfcc -l L -f 44 -m M -n M -c 15 -w 0
//
// The chain hands these arguments to the tools; the in-process features read
// the same arguments with the tools' own option code, so both roads compute
// with the same parameters.
#pragma once

#include <string>
#include <vector>

#include "core/parameters.h"

namespace vowelstart {

struct FeatureRecipe {
  // Each tool's arguments, without the tool itself.
  std::vector<std::string> wavdump;
  std::vector<std::string> frame;
  std::vector<std::string> window;
  std::vector<std::string> mfcc;
};

FeatureRecipe featureRecipe(const std::string& wavFile, const FeatureParams& params);

}  // namespace vowelstart
