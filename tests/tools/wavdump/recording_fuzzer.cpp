// libFuzzer entry: any bytes through libsndfile and the resampler as the
// programs read recordings our own WAV reader leaves to them (every form
// libsndfile knows, at any rate), on the first two channels. Built only with
// clang and -DVOWELSTART_FUZZERS=ON (tests/tools/wavdump/CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "tools/wav/decoded_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vowelstart::wav::DecodedChannelReader;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int channel = 0; channel < 2; ++channel) {
    std::istringstream in(bytes);
    auto opened = DecodedChannelReader::open(in, channel);
    auto* reader = std::get_if<std::unique_ptr<DecodedChannelReader>>(&opened);
    if (reader == nullptr) return 0;
    std::vector<float> samples;
    // Past the first blocks, a skip: the resampler's read-and-drop road.
    (*reader)->skipFrames(1000);
    while ((*reader)->readBlock(samples) > 0) {
    }
    (void)(*reader)->readError();
  }
  return 0;
}
