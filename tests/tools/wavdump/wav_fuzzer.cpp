// libFuzzer entry: any bytes through the header parser and the sample
// reader, for every channel the header claims (up to a few). Built only with
// clang and -DVOWELSTART_FUZZERS=ON; `cmake --workflow --preset fuzz` builds
// and runs it (tests/tools/wavdump/CMakeLists.txt).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "tools/wav/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream probe(bytes);
  const auto parsed = vowelstart::wav::readWavHeader(probe);
  const auto* header = std::get_if<vowelstart::wav::WavHeader>(&parsed);
  if (header == nullptr) return 0;
  const std::uint16_t channels = std::min<std::uint16_t>(header->format.channelCount, 4);
  for (std::uint16_t channel = 0; channel < channels; ++channel) {
    std::istringstream in(bytes);
    const auto again = vowelstart::wav::readWavHeader(in);
    vowelstart::wav::WavChannelReader reader(in, std::get<vowelstart::wav::WavHeader>(again),
                                             channel);
    std::vector<float> samples;
    while (reader.readBlock(samples) > 0) {
    }
  }
  return 0;
}
