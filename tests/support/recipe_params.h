// The DSP parameters the shipped recipe gives each stage (recipe/recipe.h),
// read with the tools' own option code, for tests and benchmarks of the DSP
// that run the chain's settings without the tools. Needs vowelstart_features
// and vowelstart_dsp.
#pragma once

#include "core/parameters.h"
#include "recipe/recipe.h"
#include "tools/dsp/tool_params.h"

namespace vowelstart::test_support {

inline dsp::FramingParams recipeFramingParams(const FeatureParams& params = {}) {
  return dsp::framingParamsFrom(
      dsp::parseToolArguments(featureRecipe("", params).frame, dsp::kFrameSyntax));
}

inline dsp::WindowParams recipeWindowParams(const FeatureParams& params = {}) {
  return dsp::windowParamsFrom(
      dsp::parseToolArguments(featureRecipe("", params).window, dsp::kWindowSyntax));
}

inline dsp::MFCCParams recipeMFCCParams(const FeatureParams& params = {}) {
  return dsp::mfccParamsFrom(
      dsp::parseToolArguments(featureRecipe("", params).mfcc, dsp::kMFCCSyntax));
}

}  // namespace vowelstart::test_support
