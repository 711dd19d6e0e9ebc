/*
 * Finds the number of frames from the file's size, then reads them from the start. Failures of
 * either step share one message form, made by readFailure.
 */
#include "features/read_mfcc.h"

#include <cstdint>

#include "common/run_failure.h"

namespace vowelstart {
namespace {

RunFailure readFailure(const char* what, const std::string& description) {
  return RunFailure(std::string("readMFCC(): ") + what + "(" + description + ")");
}

}  // namespace

// Reads from the stream's current position, so the caller must place it first.
MFCCFrames readMFCCFrames(std::FILE* file, std::int32_t frameCount, int mfccDim,
                          const std::string& description) {
  MFCCFrames frames;
  frames.vectors.reserve(static_cast<std::size_t>(frameCount));
  const auto rowLength = static_cast<std::size_t>(mfccDim);
  for (std::int32_t i = 0; i < frameCount; ++i) {
    std::vector<float>& row = frames.vectors.emplace_back(rowLength);
    if (std::fread(row.data(), sizeof(float), rowLength, file) < rowLength)
      throw readFailure("read error", description);
  }
  frames.frameCount = frameCount;
  return frames;
}

MFCCFrames readMFCC(FeatureFile& featureFile, int mfccDim) {
  const std::string& description = featureFile.description();
  std::FILE* file = featureFile.openForReading();
  if (!file) throw readFailure("read open error", description);
  if (std::fseek(file, 0, SEEK_END) != 0) throw readFailure("seek error", description);
  const long size = std::ftell(file);
  if (size < 0) throw readFailure("seek error", description);
  // Both divisions round down: 1000 bytes with an mfccDim of 13 give 250 floats, hence 19 frames,
  // and the last 3 floats are left out. The dimension must not be zero.
  const std::uint64_t frameCount =
      static_cast<std::uint64_t>(size) / 4u / static_cast<std::uint64_t>(mfccDim);
  // More frames than a 32-bit count could hold would never fit in memory.
  if (frameCount > static_cast<std::uint64_t>(INT32_MAX))
    throw readFailure("too many frames", description);
  // Measuring left the stream at its end, where the first read would come up short.
  std::rewind(file);
  return readMFCCFrames(file, static_cast<std::int32_t>(frameCount), mfccDim, description);
}

}  // namespace vowelstart
