#include "chain/chain_source.h"

#include "chain/chain_platform.h"
#include "chain/make_mfcc.h"
#include "chain/read_mfcc.h"

namespace vowelstart {

MFCCFrames featuresFromChain(const std::string& wavFile, const FeatureParams& params,
                             const std::string& toolDir, const TerminationWatch* watch) {
  FeatureFile featureFile = createFeatureFile();
  makeMFCC(wavFile, featureFile, params, toolDir, watch);
  return readMFCC(featureFile, params);
}  // the feature file is removed here, and on every way out above

}  // namespace vowelstart
