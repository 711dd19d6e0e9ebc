// WavInput, the reader both programs open recordings with in process (the
// features, -r, the report's pictures): the files it refuses, each named
// with the cause in one line, whichever reader lies behind it.
#include "tools/wav/wav_input.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "process_runner.h"
#include "wav_fixture.h"

namespace {

using namespace wav_fixture;
using vowelstart::test_support::ScratchDir;
using vowelstart::test_support::writeFile;

struct Outcome {
  std::string error;  // empty when every sample was read
  std::vector<float> samples;
};

Outcome readAll(const std::string& path, int channel = 1) {
  Outcome outcome;
  try {
    vowelstart::wav::WavInput input(path, channel);
    std::vector<float> block;
    while (input.reader().readBlock(block) > 0)
      outcome.samples.insert(outcome.samples.end(), block.begin(), block.end());
    input.checkRead();
  } catch (const vowelstart::dsp::ToolError& refused) {
    outcome.error = refused.what();
  }
  return outcome;
}

struct RefusedCase {
  const char* name;
  std::string file;
  std::string message;  // after "PATH: "
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedRecording : public testing::TestWithParam<RefusedCase> {
 protected:
  ScratchDir scratch_;
};

TEST_P(RefusedRecording, IsNamedWithTheCause) {
  const RefusedCase& c = GetParam();
  const std::string path = (scratch_.path() / "input.wav").string();
  writeFile(path, c.file);
  const Outcome outcome = readAll(path);
  EXPECT_EQ(outcome.error, path + ": " + c.message);
}

std::string at(std::uint32_t rate, const std::string& samples) {
  return riff({{"fmt ", fmtBody(1, 1, 16, rate)}, data(samples)});
}

const std::string kCut = "the header is cut short (the file ends inside a chunk header)";

// The same samples as an RF64 file, which only libsndfile reads.
std::string rf64(const std::string& fmtChunkBody, const std::string& samples) {
  const std::string ds64 = le64(0) + le64(samples.size()) + le64(0) + le32(0);
  return "RF64" + le32(0xFFFFFFFF) + "WAVE" + chunk({"ds64", ds64}) +
         chunk({"fmt ", fmtChunkBody}) + chunk({"data", samples, 0xFFFFFFFF});
}

std::string floats(std::uint32_t rate, const std::vector<float>& values) {
  return riff({{"fmt ", fmtBody(3, 1, 32, rate)}, data(float32(values))});
}

// 2000 samples of a tone with one bad sample at `at`.
std::vector<float> toneWith(float bad, std::size_t at) {
  std::vector<float> values(2000);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = 0.25f * static_cast<float>((i * 7) % 13) / 13.0f;
  values[at] = bad;
  return values;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::string nonFinite(const char* second) {
  return std::string("a sample at ") + second +
         " s is NaN or infinite; such a recording is not measured";
}

INSTANTIATE_TEST_SUITE_P(
    WavInput, RefusedRecording,
    testing::Values(
        RefusedCase{"CutInsideTheDataSize", mono16({1, 2}).substr(0, 42), kCut},
        RefusedCase{"CutInsideTheDataSizeAt48kHz", at(48000, pcm16({1, 2})).substr(0, 41), kCut},
        RefusedCase{"CutInsideAChunkName", mono16({1}).substr(0, 39), kCut},
        // One NaN or infinity, on each reader's road: our own at
        // 44.1 kHz, libsndfile's unresampled, and resampled.
        RefusedCase{"NaNAt44kHz", floats(44100, toneWith(kNaN, 441)), nonFinite("0.010000")},
        RefusedCase{"InfinityAt44kHz", floats(44100, toneWith(-kInf, 0)), nonFinite("0.000000")},
        RefusedCase{"NaNInRf64", rf64(fmtBody(3, 1, 32), float32(toneWith(kNaN, 1764))),
                    nonFinite("0.040000")},
        RefusedCase{"NaNAt48kHz", floats(48000, toneWith(kNaN, 480)), nonFinite("0.010000")},
        RefusedCase{"InfinityAt16kHz", floats(16000, toneWith(kInf, 1999)), nonFinite("0.124938")},
        RefusedCase{"BeyondTheFloatRangeAt16kHz",
                    riff({{"fmt ", fmtBody(3, 1, 64, 16000)}, data(float64({0.5, 1e300, 0.5}))}),
                    nonFinite("0.000063")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
