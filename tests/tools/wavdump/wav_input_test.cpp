// WavInput, the reader both programs open recordings with in process (the
// features, -r, the report's pictures): the files it refuses, each named
// with the cause in one line, whichever reader lies behind it.
#include "tools/wav/wav_input.h"

#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(
    WavInput, RefusedRecording,
    testing::Values(RefusedCase{"CutInsideTheDataSize", mono16({1, 2}).substr(0, 42), kCut},
                    RefusedCase{"CutInsideTheDataSizeAt48kHz",
                                at(48000, pcm16({1, 2})).substr(0, 41), kCut},
                    RefusedCase{"CutInsideAChunkName", mono16({1}).substr(0, 39), kCut}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
