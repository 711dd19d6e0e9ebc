#include "recipe/recipe.h"

#include "common/sample_rate.h"

namespace vowelstart {
namespace {

// The mel scale's sampling rate, in whole kHz: the chain has always been
// told 44, not 44.1, and its features are what every result stands on.
constexpr int kMelScaleRateKHz = SAMPLE_RATE / 1000;

// mfcc's liftering coefficient.
constexpr int kLifter = 15;

}  // namespace

FeatureRecipe featureRecipe(const std::string& wavFile, const FeatureParams& params) {
  const std::string length = std::to_string(params.frameLength);
  const std::string period = std::to_string(params.framePeriod);
  const std::string dim = std::to_string(params.mfccDim);
  // wavdump's channel option is a dash and the channel's number.
  std::string channel = "-";
  channel += std::to_string(params.channel);
  return {
      .wavdump = {channel, "-f", wavFile},
      .frame = {"-l", length, "-p", period},
      // Blackman (window's default), normalised by power.
      .window = {"-l", length, "-n", "1"},
      // As many mel channels as coefficients, and mfcc's own Hamming window
      // (-w 0) on top of window's.
      .mfcc = {"-l", length, "-f", std::to_string(kMelScaleRateKHz), "-m", dim, "-n", dim, "-c",
               std::to_string(kLifter), "-w", "0"},
  };
}

}  // namespace vowelstart
