// WavInput, the reader both programs open recordings with in process (the
// features, -r, the report's pictures): the files it refuses, each named
// with the cause in one line, whichever reader lies behind it.
#include "tools/wav/wav_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <string>
#include <thread>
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

// Big-endian fields, for AIFF.
std::string be16(std::uint32_t value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}
std::string be32(std::uint32_t value) { return be16(value >> 16) + be16(value); }

// An AIFF file of 100 frames of 16-bit mono at 16 kHz, cut after `length` bytes.
std::string aiffCut(std::size_t length) {
  const std::string rate16k("\x40\x0c\xfa\x00\x00\x00\x00\x00\x00\x00", 10);
  const std::string comm = be16(1) + be32(100) + be16(16) + rate16k;
  const std::string ssnd = be32(0) + be32(0) + std::string(200, '\x01');
  const std::string body = "AIFF" + std::string("COMM") + be32(18) + comm + "SSND" +
                           be32(static_cast<std::uint32_t>(ssnd.size())) + ssnd;
  return ("FORM" + be32(static_cast<std::uint32_t>(body.size())) + body).substr(0, length);
}

// A NIST SPHERE file whose header holds these fields.
std::string nist(const std::string& fields) {
  std::string header = "NIST_1A\n   1024\n" + fields + "end_head\n";
  header.resize(1024, ' ');
  return header + std::string(200, '\x01');
}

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
        // libsndfile's "unspecified internal error" and "internal error :
        // SF_INFO struct incomplete", in our words.
        RefusedCase{"AiffCutInsideItsFormat", aiffCut(30),
                    "not a recording that can be read (its AIFF header is damaged or cut short)"},
        RefusedCase{"NistWithoutARate",
                    nist("sample_count -i 100\nsample_n_bytes -i 2\n"
                         "channel_count -i 1\nsample_byte_format -s2 01\n"),
                    "not a recording that can be read (its NIST SPHERE header is damaged or cut "
                    "short)"},
        RefusedCase{"BeyondTheFloatRangeAt16kHz",
                    riff({{"fmt ", fmtBody(3, 1, 64, 16000)}, data(float64({0.5, 1e300, 0.5}))}),
                    nonFinite("0.000063")}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty recording is read as empty at every rate, resampled or not.
class EmptyRecording : public testing::TestWithParam<std::uint32_t> {
 protected:
  ScratchDir scratch_;
};

TEST_P(EmptyRecording, GivesNoSampleAndNoError) {
  const std::string path = (scratch_.path() / "empty.wav").string();
  writeFile(path, at(GetParam(), ""));
  const Outcome outcome = readAll(path);
  EXPECT_EQ(outcome.error, "");
  EXPECT_TRUE(outcome.samples.empty());
}

INSTANTIATE_TEST_SUITE_P(WavInput, EmptyRecording, testing::Values(44100u, 8000u, 16000u, 48000u),
                         [](const auto& info) { return std::to_string(info.param); });

// A pipe cannot go back to the start for libsndfile once our reader has read
// the header: a recording only libsndfile reads is refused for that reason;
// one our reader takes is read.
struct PipeCase {
  const char* name;
  std::string file;
  std::string error;  // after "PATH: "; empty: read
};

void PrintTo(const PipeCase& c, std::ostream* out) { *out << c.name; }

class FromAPipe : public testing::TestWithParam<PipeCase> {
 protected:
  ScratchDir scratch_;
};

TEST_P(FromAPipe, IsReadOrRefusedForWhatItIs) {
  const PipeCase& c = GetParam();
  const std::string path = (scratch_.path() / "pipe.wav").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::jthread writer([&] {
    std::ofstream out(path, std::ios::binary);
    out << c.file;
  });
  // The file fits the pipe's buffer in one write: the writer never waits
  // for a reader that has refused it.
  const Outcome outcome = readAll(path);
  writer.join();
  EXPECT_EQ(outcome.error, c.error.empty() ? "" : path + ": " + c.error);
  if (c.error.empty()) {
    EXPECT_EQ(outcome.samples, std::vector<float>({1, 2, 3}));
  }
}

const std::string kPipe =
    "cannot be read from a pipe or other input that cannot seek, but for a 44100 Hz WAV file of "
    "PCM or float samples: save it to a file first";

INSTANTIATE_TEST_SUITE_P(
    WavInput, FromAPipe,
    testing::Values(PipeCase{"Wav44kHz", mono16({1, 2, 3}), ""},
                    PipeCase{"Wav16kHz", at(16000, pcm16({1, 2, 3})), kPipe},
                    PipeCase{"MuLaw44kHz", riff({fmt(7, 1, 8), data("\x01\x02\x03")}), kPipe},
                    PipeCase{"Nist16kHz",
                             nist("sample_rate -i 16000\nsample_count -i 100\nsample_n_bytes -i 2\n"
                                  "channel_count -i 1\nsample_byte_format -s2 01\n"),
                             kPipe}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
