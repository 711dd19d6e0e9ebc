/*
 * Skips to the first wanted sample, then gathers blocks until `count` samples are held or the
 * recording ends, so a short result is no error by itself.
 */
#include "features/report_samples.h"

#include <algorithm>

#include "common/run_failure.h"
#include "tools/dsp/tool_cli.h"
#include "tools/wav/wav_input.h"

namespace vowelstart {

std::vector<float> readReportSamples(const std::string& wavFile, std::int64_t first,
                                     std::size_t count, int channel) {
  std::vector<float> samples;
  try {
    wav::WavInput input(wavFile, channel);
    if (first > 0 && input.reader().skipFrames(static_cast<std::uint64_t>(first)) !=
                         static_cast<std::uint64_t>(first))
      return samples;  // the recording ends before the stretch
    std::vector<float> block;
    block.reserve(input.reader().blockFrames());
    while (samples.size() < count) {
      const std::size_t read = input.reader().readBlock(block);
      if (read == 0) break;
      // The last block is cut to what is still wanted: for 5000 samples in blocks of 4096, the
      // second pass takes 904.
      const std::size_t take = std::min(read, count - samples.size());
      samples.insert(samples.end(), block.begin(),
                     block.begin() + static_cast<std::ptrdiff_t>(take));
    }
    // An empty block also follows a broken read, which must not pass for the recording's end.
    input.checkRead();
  } catch (const dsp::ToolError& refused) {
    throw RunFailure(refused.what());
  }
  return samples;
}

}  // namespace vowelstart
