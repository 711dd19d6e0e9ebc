// The wavdump binary: its output bytes, its refusals (one line on standard
// error, nothing on standard output, non-zero status) and its command line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "process_runner.h"
#include "wav_fixture.h"

namespace {

using namespace wav_fixture;
using vowelstart::test_support::floatBytes;
using vowelstart::test_support::ProcessRun;
using vowelstart::test_support::runProcess;
using vowelstart::test_support::ScratchDir;
using vowelstart::test_support::writeFile;

const std::string kWavdump = WAVDUMP_PATH;

class WavdumpCli : public testing::Test {
 protected:
  // Writes the file into the scratch folder; the tool runs there too, so
  // relative names reach it unchanged.
  std::string put(const std::string& name, const std::string& bytes) {
    writeFile(scratch_.path() / name, bytes);
    return name;
  }
  ProcessRun wavdump(const std::vector<std::string>& args) {
    return runProcess(kWavdump, args, {.workDir = scratch_.path()});
  }

 private:
  ScratchDir scratch_;
};

TEST_F(WavdumpCli, WritesTheChosenChannelAsNativeFloats) {
  const std::string file =
      put("stereo.wav", riff({fmt(1, 2, 16), data(pcm16({1000, -7, 2, 32767}))}));
  const ProcessRun second = wavdump({"-2", "-f", file});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.out, floatBytes({-7, 32767}));
  EXPECT_EQ(wavdump({"-f", file}).out, floatBytes({1000, 2})) << "channel 1 is the default";
}

TEST_F(WavdumpCli, TheLastArgumentIsTheFileEvenWithALeadingDash) {
  for (const std::string name : {"-1", "-f", "-h", "-x.wav"}) {
    const std::string file = put(name, mono16({42}));
    const ProcessRun run = wavdump({"-1", "-f", file});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(run.out, floatBytes({42})) << name;
  }
}

TEST_F(WavdumpCli, HelpGoesToStandardError) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"-h"}, {"-h", "-f", "any.wav"}}) {
    const ProcessRun run = wavdump(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.rfind("usage: wavdump", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* firstLine;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class WavdumpUsage : public WavdumpCli, public testing::WithParamInterface<UsageCase> {};

TEST_P(WavdumpUsage, PrintsTheProblemAndUsageWithStatus1) {
  put("ok.wav", mono16({1}));
  const ProcessRun run = wavdump(GetParam().args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind(std::string(GetParam().firstLine) + "\nusage: wavdump", 0), 0u)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Wavdump, WavdumpUsage,
    testing::Values(
        UsageCase{"NoArguments", {}, "wavdump: missing -f FILE"},
        UsageCase{"NoFile", {"-1", "-f"}, "wavdump: missing -f FILE"},
        UsageCase{"NoDashF", {"-1", "ok.wav"}, "wavdump: missing -f FILE"},
        UsageCase{"UnknownOption", {"-x", "-f", "ok.wav"}, "wavdump: invalid option -x"},
        UsageCase{"ChannelZero", {"-0", "-f", "ok.wav"}, "wavdump: invalid option -0"},
        UsageCase{"ChannelNotANumber", {"-1a", "-f", "ok.wav"}, "wavdump: invalid option -1a"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::string file;
  std::string channelOption;
  std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class WavdumpRefusal : public WavdumpCli, public testing::WithParamInterface<RefusalCase> {};

TEST_P(WavdumpRefusal, SaysWhatIsWrongInOneLineAndWritesNothing) {
  const RefusalCase& c = GetParam();
  const std::string file = put("input.wav", c.file);
  const ProcessRun run = wavdump({c.channelOption, "-f", file});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "wavdump: input.wav: " + c.message + "\n");
}

const std::string kPcm16Mono = fmtBody(1, 1, 16);
const std::string kCut = "the header is cut short (the file ends inside a chunk header)";

INSTANTIATE_TEST_SUITE_P(
    Wavdump, WavdumpRefusal,
    testing::Values(
        // What neither reader takes: libsndfile's word, after our reader's.
        RefusalCase{"EmptyFile", "", "-1",
                    "not a recording that can be read (format not recognised)"},
        RefusalCase{"RiffButNotWave", "RIFF" + le32(4) + "AVI ", "-1",
                    "not a recording that can be read (format not recognised)"},
        RefusalCase{"NoChunks", "RIFF" + le32(4) + "WAVE", "-1", "no fmt chunk"},
        RefusalCase{"NoFmtChunk", riff({{"LIST", "abcd"}}), "-1", "no fmt chunk"},
        RefusalCase{"NoDataChunk", riff({fmt(1, 1, 16), {"LIST", "abcd"}}), "-1", "no data chunk"},
        RefusalCase{"DataBeforeFmt", riff({data(pcm16({1})), fmt(1, 1, 16)}), "-1",
                    "data chunk comes before the fmt chunk"},
        RefusalCase{"FmtTooShort", riff({{"fmt ", kPcm16Mono.substr(0, 14)}, data("")}), "-1",
                    "fmt chunk is 14 bytes, needs 16"},
        RefusalCase{"FmtCutShort", riff({{"fmt ", kPcm16Mono.substr(0, 10), 16}}), "-1",
                    "fmt chunk is cut short"},
        RefusalCase{"Adpcm", riff({fmt(2, 1, 4), data("")}), "-1",
                    "compressed or unknown format tag 0x0002 (only PCM and IEEE float are read)"},
        RefusalCase{"ExtensibleTooShort",
                    riff({{"fmt ", fmtBody(0xFFFE, 1, 16) + le16(0)}, data("")}), "-1",
                    "extensible fmt chunk is 18 bytes, needs 40"},
        RefusalCase{"ExtensibleAdpcm", riff({{"fmt ", extensibleFmtBody(2, 1, 16)}, data("")}),
                    "-1",
                    "compressed or unknown format tag 0x0002 (only PCM and IEEE float are read)"},
        RefusalCase{"ExtensibleForeignGuid",
                    riff({{"fmt ", fmtBody(0xFFFE, 1, 16) + le16(22) + le16(16) + le32(0) +
                                       le32(1) + std::string(12, 'x')},
                          data("")}),
                    "-1", "unsupported extensible subformat (not PCM or IEEE float)"},
        RefusalCase{"Float16Bits", riff({fmt(3, 1, 16), data("")}), "-1",
                    "unsupported float sample size of 16 bits (32 or 64 are read)"},
        RefusalCase{"ZeroChannels", riff({fmt(1, 0, 16), data("")}), "-1",
                    "fmt chunk gives 0 channels"},
        RefusalCase{"Rate3999", riff({{"fmt ", fmtBody(1, 1, 16, 3999)}, data(pcm16({1}))}), "-1",
                    "sample rate is 3999 Hz; rates from 4000 to 768000 Hz are read"},
        RefusalCase{"Rate768001", riff({{"fmt ", fmtBody(1, 1, 16, 768001)}, data(pcm16({1}))}),
                    "-1", "sample rate is 768001 Hz; rates from 4000 to 768000 Hz are read"},
        RefusalCase{"MissingChannelOfAMuLawFile",
                    riff({fmt(7, 2, 8), data(std::string("\x00\x80", 2))}), "-3",
                    "channel 3 does not exist (the file has 2)"},
        RefusalCase{"MissingChannel", riff({fmt(1, 2, 16), data(pcm16({1, 2}))}), "-3",
                    "channel 3 does not exist (the file has 2)"},
        // Cut inside the data chunk's size (bytes 41 to 43 of a plain file),
        // or its name: libsndfile would read an empty recording.
        RefusalCase{"CutAtByte41", mono16({1, 2}).substr(0, 41), "-1", kCut},
        RefusalCase{"CutAtByte42", mono16({1, 2}).substr(0, 42), "-1", kCut},
        RefusalCase{"CutAtByte43", mono16({1, 2}).substr(0, 43), "-1", kCut},
        RefusalCase{"CutInsideTheDataChunkName", mono16({1, 2}).substr(0, 38), "-1", kCut},
        RefusalCase{"CutAt16kHz",
                    riff({{"fmt ", fmtBody(1, 1, 16, 16000)}, data(pcm16({1, 2}))}).substr(0, 42),
                    "-1", kCut},
        RefusalCase{"CutMuLaw", riff({fmt(7, 1, 8), data("\x01\x02")}).substr(0, 41), "-1", kCut},
        RefusalCase{"CutAfterAnOddChunk",
                    riff({{"LIST", "abc"}, fmt(1, 1, 16), data(pcm16({1}))}).substr(0, 53), "-1",
                    kCut}),
    [](const auto& info) { return std::string(info.param.name); });

// What our own reader leaves to libsndfile: other encodings at 44.1 kHz, and
// every other rate, resampled to 44.1 kHz and rounded to 16 bits.
TEST_F(WavdumpCli, ReadsWhatItsOwnReaderLeavesToLibsndfile) {
  // G.711 mu-law: 0x00 and 0x80 are the extremes, 0xFF and 0x7F zero.
  const ProcessRun muLaw =
      wavdump({"-1", "-f",
               put("mulaw.wav", riff({fmt(7, 1, 8), data(std::string("\x00\x80\xff\x7f", 4))}))});
  EXPECT_EQ(muLaw.status, 0) << muLaw.err;
  EXPECT_EQ(muLaw.out, floatBytes({-32124, 32124, 0, 0}));

  // A constant at 48 kHz stays that constant at 44.1 kHz, once the
  // resampler's filter has filled (no delay: its edges are at the ends),
  // and there are 44100/48000 as many samples.
  const std::vector<int> constant(4800, 1000);
  const ProcessRun resampled = wavdump(
      {"-f", put("48k.wav", riff({{"fmt ", fmtBody(1, 1, 16, 48000)}, data(pcm16(constant))}))});
  EXPECT_EQ(resampled.status, 0) << resampled.err;
  ASSERT_EQ(resampled.out.size(), 4410u * sizeof(float));
  EXPECT_EQ(resampled.out.substr(1000 * sizeof(float), 2000 * sizeof(float)),
            floatBytes(std::vector<float>(2000, 1000.0f)));

  // A block align that contradicts the format is libsndfile's to judge:
  // it reads the samples.
  const ProcessRun aligned = wavdump(
      {"-2", "-f",
       put("align.wav", riff({{"fmt ", fmtBody(1, 2, 16, 22050, 3)}, data(pcm16({5, 6}))}))});
  EXPECT_EQ(aligned.status, 0) << aligned.err;
}

// MP3 through libsndfile's MPEG support: frames of silence (an MPEG-1 layer
// III header, 128 kbit/s at 44.1 kHz, and empty side information) decode to
// 1152 zeros each; with no encoder's tag there is no delay to drop.
TEST_F(WavdumpCli, ReadsMp3) {
  std::string frames;
  for (int i = 0; i < 20; ++i)
    frames += std::string("\xff\xfb\x90\x00", 4) + std::string(413, '\0');
  const ProcessRun run = wavdump({"-f", put("silence.mp3", frames)});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.out.size(), 20u * 1152u * sizeof(float));
  std::vector<float> samples(20 * 1152);
  std::memcpy(samples.data(), run.out.data(), run.out.size());
  for (const float sample : samples) ASSERT_EQ(sample, 0.0f);
}

// A form no library here decodes is named by its extension, with what to
// convert it with, whatever the file holds.
TEST_F(WavdumpCli, AFormThatIsNotReadSaysWhatToConvertItWith) {
  const ProcessRun run =
      wavdump({"-f", put("talk.M4A", std::string("\0\0\0 ftypM4A ", 12) + std::string(64, '\0'))});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "wavdump: talk.M4A: an MPEG-4 audio file (.m4a), a form not read: convert it to WAV or "
            "FLAC first, for example with ffmpeg\n");
}

TEST_F(WavdumpCli, AMissingFileIsNamedWithTheReason) {
  const ProcessRun run = wavdump({"-1", "-f", "absent.wav"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "wavdump: absent.wav: cannot open: No such file or directory\n");
}

}  // namespace
