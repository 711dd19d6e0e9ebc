#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/run_failure.h"
#include "features/mfcc_frames.h"

namespace vowelstart {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

RunFailure readFailure(const char* what, const std::string& featurePath) {
  return RunFailure(std::string("readMFCC(): ") + what + "(" + featurePath + ")");
}

}  // namespace

MFCCFrames readMFCCFrames(std::FILE* file, std::int32_t frameCount, int mfccDim,
                          const std::string& featurePath) {
  MFCCFrames frames;
  frames.vectors.reserve(static_cast<std::size_t>(frameCount));
  const auto rowLength = static_cast<std::size_t>(mfccDim);
  for (std::int32_t i = 0; i < frameCount; ++i) {
    std::vector<float>& row = frames.vectors.emplace_back(rowLength);
    if (std::fread(row.data(), sizeof(float), rowLength, file) < rowLength)
      throw readFailure("read error", featurePath);
  }
  frames.frameCount = frameCount;
  return frames;
}

MFCCFrames readMFCC(const std::string& featurePath, int mfccDim) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(featurePath.c_str(), "rb"));
  if (!file) throw readFailure("read open error", featurePath);
  if (std::fseek(file.get(), 0, SEEK_END) != 0) throw readFailure("seek error", featurePath);
  const long size = std::ftell(file.get());
  if (size < 0) throw readFailure("seek error", featurePath);
  const std::uint64_t frameCount =
      static_cast<std::uint64_t>(size) / 4u / static_cast<std::uint64_t>(mfccDim);
  // More frames than a 32-bit count could hold would never fit in memory.
  if (frameCount > static_cast<std::uint64_t>(INT32_MAX))
    throw readFailure("too many frames", featurePath);
  std::rewind(file.get());
  return readMFCCFrames(file.get(), static_cast<std::int32_t>(frameCount), mfccDim,
                        featurePath);
}

}  // namespace vowelstart
