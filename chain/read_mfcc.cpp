/*
 * Turns the feature file into frames in memory. The file's size gives the frame count, the
 * platform is asked to map the file, and a plain read into one block takes over when it does not.
 * The frame period is set last, because neither way of loading knows it.
 */
#include "chain/read_mfcc.h"

#include <cstdint>
#include <memory>

#include "chain/chain_platform.h"
#include "common/run_failure.h"

namespace vowelstart {
namespace {

RunFailure readFailure(const char* what, const std::string& description) {
  return RunFailure(std::string("readMFCC(): ") + what + "(" + description + ")");
}

}  // namespace

MFCCFrames readMFCCFrames(std::FILE* file, std::int32_t frameCount, int mfccDim,
                          const std::string& description) {
  MFCCFrames frames;
  frames.frameCount = frameCount;
  frames.mfccDim = mfccDim;
  // An empty file is no error: it gives zero frames and null values.
  if (frameCount == 0) return frames;
  const std::size_t count =
      static_cast<std::size_t>(frameCount) * static_cast<std::size_t>(mfccDim);
  // Not zero-filled first: the read writes every value.
  std::shared_ptr<float[]> block(new float[count]);
  if (std::fread(block.get(), sizeof(float), count, file) < count)
    throw readFailure("read error", description);
  // Shares ownership with block, so the floats live as long as the last copy of this pointer.
  frames.values = std::shared_ptr<const float>(block, block.get());
  return frames;
}

namespace {

MFCCFrames loadFrames(FeatureFile& featureFile, int mfccDim) {
  const std::string& description = featureFile.description();
  std::FILE* file = featureFile.openForReading();
  if (!file) throw readFailure("read open error", description);
  if (std::fseek(file, 0, SEEK_END) != 0) throw readFailure("seek error", description);
  const long size = std::ftell(file);
  if (size < 0) throw readFailure("seek error", description);
  // Both divisions round down: 1000 bytes at 12 floats a frame are 250 floats, so 20 frames, and
  // the last 40 bytes are ignored.
  const std::uint64_t frameCount =
      static_cast<std::uint64_t>(size) / 4u / static_cast<std::uint64_t>(mfccDim);
  // More frames than a 32-bit count could hold would never fit in memory.
  if (frameCount > static_cast<std::uint64_t>(INT32_MAX))
    throw readFailure("too many frames", description);
  if (frameCount > 0) {
    const std::size_t bytes =
        static_cast<std::size_t>(frameCount) * static_cast<std::size_t>(mfccDim) * sizeof(float);
    // A null result is not a failure here; control falls through to reading.
    if (std::shared_ptr<const float> mapped = mapFeatureFile(file, bytes)) {
      MFCCFrames frames;
      frames.frameCount = static_cast<std::int32_t>(frameCount);
      frames.mfccDim = mfccDim;
      frames.values = std::move(mapped);
      return frames;
    }
  }
  // Measuring the size left the position at the end, where a read would come up short at once.
  std::rewind(file);
  return readMFCCFrames(file, static_cast<std::int32_t>(frameCount), mfccDim, description);
}

}  // namespace

MFCCFrames readMFCC(FeatureFile& featureFile, const FeatureParams& params) {
  MFCCFrames frames = loadFrames(featureFile, params.mfccDim);
  frames.framePeriod = params.framePeriod;
  return frames;
}

}  // namespace vowelstart
