// The features made in this process against those the chain of our tools
// writes: the same bytes, for the example recording and small edge
// recordings (shorter than a frame, exactly a frame, odd lengths, every
// sample format we read, two channels), over a grid of the frame length,
// period and dimension the program accepts.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "chain/chain_source.h"
#include "common/run_failure.h"
#include "in_process/in_process.h"
#include "wav_fixture.h"

namespace vowelstart {
namespace {

namespace fs = std::filesystem;
using namespace wav_fixture;

// Paths of the build: on Windows (under wine) the same folders through the
// drive that maps the Linux root.
std::string nativePath(std::string path) {
#ifdef _WIN32
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
#else
  return path;
#endif
}

const std::string kToolDir = nativePath(TOOLS_BIN_DIR);
const std::string kExample = nativePath(EXAMPLE_WAV);

// A voiced, wavering test signal on the 16-bit scale, so that every
// coefficient is far from zero.
double signal(std::size_t n) {
  const double t = static_cast<double>(n) / 44100.0;
  return 9000.0 * std::sin(2.0 * std::numbers::pi * (180.0 + 20.0 * std::sin(3.0 * t)) * t) +
         3000.0 * std::sin(2.0 * std::numbers::pi * 1234.5 * t) +
         static_cast<double>((n * 7919) % 401) - 200.0;
}

std::vector<int> pcm(std::size_t count, int shift = 0) {
  std::vector<int> samples(count);
  for (std::size_t n = 0; n < count; ++n)
    samples[n] = static_cast<int>(std::lround(signal(n))) >> shift;
  return samples;
}

std::string pcm8(std::size_t count) {
  std::string bytes;
  for (const int sample : pcm(count, 8)) bytes += static_cast<char>(sample + 128);
  return bytes;
}

std::string pcm24(std::size_t count) {
  std::string bytes;
  for (const int sample : pcm(count)) bytes += le24(sample * 256 + 77);
  return bytes;
}

std::string pcm32(std::size_t count) {
  std::string bytes;
  for (const int sample : pcm(count))
    bytes += le32(static_cast<std::uint32_t>(sample * 65536 + 12345));
  return bytes;
}

std::vector<float> floats(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t n = 0; n < count; ++n) samples[n] = static_cast<float>(signal(n) / 32768.0);
  return samples;
}

std::vector<double> doubles(std::size_t count) {
  std::vector<double> samples(count);
  for (std::size_t n = 0; n < count; ++n) samples[n] = signal(n) / 32768.0 + 1e-9;
  return samples;
}

// Two channels, the first our signal, the second something else entirely.
std::string stereo16(std::size_t count) {
  std::string bytes;
  const std::vector<int> first = pcm(count);
  for (std::size_t n = 0; n < count; ++n)
    bytes += le16(static_cast<std::uint32_t>(first[n])) +
             le16(static_cast<std::uint32_t>(static_cast<int>(n % 3000) - 1500));
  return bytes;
}

struct Recording {
  const char* name;
  std::string bytes;  // empty: the example recording
};

const std::vector<Recording> kRecordings = {
    {"example", ""},
    {"empty", mono16({})},
    {"one_sample", mono16(pcm(1))},
    {"shorter_than_a_frame", mono16(pcm(300))},
    {"exactly_one_frame", mono16(pcm(4096))},
    {"odd_length", mono16(pcm(20011))},
    {"pcm8", riff({fmt(1, 1, 8), data(pcm8(9001))})},
    {"pcm24", riff({fmt(1, 1, 24), data(pcm24(9001))})},
    {"pcm32", riff({fmt(1, 1, 32), data(pcm32(9001))})},
    {"float32", riff({fmt(3, 1, 32), data(float32(floats(9001)))})},
    {"float64_extensible",
     riff({{"fmt ", extensibleFmtBody(3, 1, 64)}, data(float64(doubles(9001)))})},
    {"two_channels", riff({fmt(1, 2, 16), data(stereo16(9001))})},
};

struct Setting {
  int frameLength;
  int framePeriod;
  int mfccDim;
};

const std::vector<Setting> kSettings = {
    {4096, 256, 30},                   // the defaults
    {512, 128, 12},  {1000, 100, 20},  // not a power of two
    {300, 441, 7},                     // a period longer than the frame
    {512, 7, 3},                       // frames far closer than their length
};

std::string framesText(const MFCCFrames& frames) {
  const std::size_t bytes = static_cast<std::size_t>(frames.frameCount) *
                            static_cast<std::size_t>(frames.mfccDim) * sizeof(float);
  return bytes == 0 ? std::string()
                    : std::string(reinterpret_cast<const char*>(frames.values.get()), bytes);
}

class SeamTest : public ::testing::TestWithParam<Setting> {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(kFolder);
    for (const Recording& recording : kRecordings) {
      if (recording.bytes.empty()) continue;
      std::ofstream out(kFolder / (std::string(recording.name) + ".wav"), std::ios::binary);
      out << recording.bytes;
    }
  }
  static void TearDownTestSuite() { fs::remove_all(kFolder); }

  static std::string pathOf(const Recording& recording) {
    if (recording.bytes.empty()) return kExample;
    return (kFolder / (std::string(recording.name) + ".wav")).string();
  }

  // Relative to the test's folder, so that the chain's tools find it by the
  // same name on every platform; one per process, as ctest runs the cases
  // side by side.
  static inline const fs::path kFolder = "seam-recordings-" + std::to_string(getpid());
};

TEST_P(SeamTest, InProcessFramesAreTheChainsByteForByteWholeAndInParts) {
  const Setting& setting = GetParam();
  FeatureParams params;
  params.frameLength = setting.frameLength;
  params.framePeriod = setting.framePeriod;
  params.mfccDim = setting.mfccDim;
  InProcessFeatures inProcess(params);
  for (const Recording& recording : kRecordings) {
    SCOPED_TRACE(recording.name);
    const std::string path = pathOf(recording);
    const MFCCFrames chain = featuresFromChain(path, params, kToolDir);
    const MFCCFrames made = inProcess.make(path);
    EXPECT_EQ(made.frameCount, chain.frameCount);
    EXPECT_EQ(made.mfccDim, params.mfccDim);
    EXPECT_EQ(made.framePeriod, params.framePeriod);
    EXPECT_TRUE(framesText(made) == framesText(chain)) << "the frames' bytes differ";
    if (recording.bytes.empty()) {
      EXPECT_GT(chain.frameCount, 100);
    }

    // Made in parts, as workers make a long recording: the same bits.
    ASSERT_EQ(inProcess.frameCount(path), chain.frameCount);
    const std::int64_t count = chain.frameCount;
    const std::size_t frameSize = static_cast<std::size_t>(params.mfccDim);
    std::vector<float> parts(static_cast<std::size_t>(count) * frameSize);
    // Parts of one frame and more, at the start, middle and end.
    std::vector<std::int64_t> cuts = {0, count / 3, count / 3 + 1, count - 1, count};
    for (std::int64_t& cut : cuts) cut = std::clamp<std::int64_t>(cut, 0, count);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      if (cuts[i] >= cuts[i + 1]) continue;
      InProcessFeatures worker(params);
      worker.makeRange(path, cuts[i], cuts[i + 1],
                       parts.data() + static_cast<std::size_t>(cuts[i]) * frameSize);
    }
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(parts.data()),
                            parts.size() * sizeof(float)) == framesText(chain))
        << "the frames made in parts differ";
  }
}

INSTANTIATE_TEST_SUITE_P(Grid, SeamTest, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                           const Setting& s = info.param;
                           char name[64];
                           std::snprintf(name, sizeof name, "l%d_p%d_m%d", s.frameLength,
                                         s.framePeriod, s.mfccDim);
                           return std::string(name);
                         });

// A recording the in-process road cannot read is refused as wavdump refuses
// it: one line naming the file.
TEST(InProcessFeatures, RefusesWhatWavdumpRefuses) {
  InProcessFeatures inProcess{FeatureParams{}};
  const fs::path folder = "seam-refusals-" + std::to_string(getpid());
  fs::create_directories(folder);
  const std::string rate = (folder / "2000.wav").string();
  std::ofstream(rate, std::ios::binary)
      << riff({{"fmt ", fmtBody(1, 1, 16, 2000)}, data(pcm16({1, 2}))});
  const std::string missing = (folder / "missing.wav").string();
  const std::pair<std::string, std::string> cases[] = {
      {rate, rate + ": sample rate is 2000 Hz; rates from 4000 to 768000 Hz are read"},
      {missing, missing + ": cannot open: No such file or directory"},
  };
  for (const auto& [path, message] : cases) {
    try {
      inProcess.make(path);
      ADD_FAILURE() << path << " was read";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), message);
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vowelstart
