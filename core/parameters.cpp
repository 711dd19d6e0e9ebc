#include "core/parameters.h"

#include "core/frame_time.h"

namespace vowelstart {
namespace {

std::string describe(const char* option, int value, const std::string& rule) {
  return std::string(option) + " " + std::to_string(value) + ": " + rule;
}

}  // namespace

std::optional<std::string> FeatureParams::problem() const {
  if (frameLength < 1) return describe("-l", frameLength, "the frame length must be at least 1");
  if (framePeriod < 1) return describe("-p", framePeriod, "the frame period must be at least 1");
  if (mfccDim < 1) return describe("-m", mfccDim, "the mfcc dimension must be at least 1");
  if (channel < 1 || channel > kMaxChannel)
    return describe("--channel", channel,
                    "channels count from 1 to " + std::to_string(kMaxChannel));
  return std::nullopt;
}

std::optional<std::string> SearchParams::problem() const {
  // A point's block has up to 2 x range frames each way.
  if (!fitsInt32(2.0L * searchRange1))
    return describe("-s1", searchRange1, "twice the range must fit in 32 bits");
  if (!fitsInt32(2.0L * searchRange2))
    return describe("-s2", searchRange2, "twice the range must fit in 32 bits");
  // Each narrow-range frame walks back from its own frame in the wide range.
  if (searchRange2 > 0 && searchRange2 > searchRange1)
    return describe("-s2", searchRange2, "must not exceed -s1 " + std::to_string(searchRange1));
  return std::nullopt;
}

}  // namespace vowelstart
