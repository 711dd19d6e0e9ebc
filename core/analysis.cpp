/*
 * Applies option presets in call order: useRecommended overwrites what was set before, while
 * refineStarts only fills an unset refinement.
 */
#include "core/analysis.h"

namespace vowelstart {

void Analysis::refineStarts() {
  if (!refinement) refinement = Refinement::standard;
}

void Analysis::useRecommended() {
  features.frameLength = kRecommendedFrameLength;
  search.thresholdCoef = kRecommendedThresholdCoef;
  refinement = Refinement::recommended;
}

// A features problem hides any search problem.
std::optional<std::string> Analysis::problem() const {
  if (std::optional<std::string> problem = features.problem()) return problem;
  return search.problem();
}

}  // namespace vowelstart
