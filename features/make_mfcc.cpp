/*
 * Builds the stage list once and uses it both to run the chain and to word a failure, which leaves
 * as an exception.
 */
#include "features/make_mfcc.h"

#include "common/run_failure.h"
#include "features/chain_platform.h"
#include "features/tool_chain.h"

namespace vowelstart {

void makeMFCC(const std::string& wavFile, FeatureFile& featureFile, const Settings& settings) {
  const std::vector<ToolStage> stages = buildToolChain(wavFile, settings);
  if (auto failure = describeChainFailure(stages, runStages(stages, featureFile)))
    throw RunFailure(*failure);
}

}  // namespace vowelstart
