/*
 * Builds the stages, runs them into the feature file and turns the way they ended into one
 * exception or a plain return.
 */
#include "chain/make_mfcc.h"

#include "chain/chain_platform.h"
#include "chain/tool_chain.h"

namespace vowelstart {

void makeMFCC(const std::string& wavFile, FeatureFile& featureFile, const FeatureParams& params,
              const std::string& toolDir, const TerminationWatch* watch) {
  const std::vector<ToolStage> stages = buildToolChain(wavFile, params, toolDir);
  // The ends must come back in the order of the stages, which are matched by index.
  if (auto failure = describeChainFailure(stages, runStages(stages, featureFile, watch)))
    throw RunFailure(*failure);
}

}  // namespace vowelstart
