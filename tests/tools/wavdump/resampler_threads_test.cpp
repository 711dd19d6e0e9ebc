// Resamplers made and run on several threads at once, as the corpus
// program's workers make them: each gives the samples one thread alone gives
// (libsoxr's shared transform tables are set up while others compute; under
// the asan preset a race there is a crash).
#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tools/wav/decoded_reader.h"
#include "wav_fixture.h"

namespace {

using namespace wav_fixture;
using vowelstart::wav::DecodedChannelReader;

std::string recordingAt(std::uint32_t rate) {
  std::vector<int> samples(rate / 4);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int>((i * 7919u) % 20000u) - 10000;
  return riff({{"fmt ", fmtBody(1, 1, 16, rate)}, data(pcm16(samples))});
}

std::vector<float> resampled(const std::string& bytes) {
  std::istringstream in(bytes);
  auto opened = DecodedChannelReader::open(in, 0);
  auto* reader = std::get_if<std::unique_ptr<DecodedChannelReader>>(&opened);
  if (reader == nullptr) return {};
  std::vector<float> all, block;
  while ((*reader)->readBlock(block) > 0) all.insert(all.end(), block.begin(), block.end());
  return all;
}

TEST(ResamplerThreads, EachGivesWhatOneThreadAloneGives) {
  // Rates whose transforms differ in length, so the shared tables grow while
  // other threads use them.
  const std::vector<std::uint32_t> rates = {8000, 11025, 16000, 22050, 32000, 48000, 96000, 192000};
  std::vector<std::string> recordings;
  for (const std::uint32_t rate : rates) recordings.push_back(recordingAt(rate));
  std::vector<std::vector<float>> together(rates.size());
  {
    std::barrier start(static_cast<std::ptrdiff_t>(rates.size()));
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < rates.size(); ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        together[i] = resampled(recordings[i]);
      });
  }
  for (std::size_t i = 0; i < rates.size(); ++i) {
    const std::vector<float> alone = resampled(recordings[i]);
    ASSERT_FALSE(alone.empty()) << rates[i];
    // As many samples as the same stretch of time at 44.1 kHz: no delay, no tail.
    EXPECT_EQ(alone.size(),
              static_cast<std::size_t>(std::llround(rates[i] / 4 * 44100.0 / rates[i])))
        << rates[i];
    EXPECT_EQ(together[i], alone) << rates[i];
  }
}

}  // namespace
