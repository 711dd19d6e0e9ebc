// Our frame, window and mfcc against Debian's SPTK 3.9 binaries, byte for byte,
// over a table of option sets and a table of inputs. The one difference on
// purpose: mfcc writes 0 at every index k >= N (channels), where SPTK writes
// values read past the end of its DCT's buffer.
//
// Without SPTK the comparison is skipped, unless CI is set: then it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <numbers>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "sample_source.h"
#include "tools/dsp/framing.h"
#include "tools/dsp/window.h"

namespace vowelstart::test_support {
namespace {

namespace fs = std::filesystem;
using dsp::FramingParams;

fs::path sptkDir() {
  const char* dir = std::getenv("VOWELSTART_SPTK_DIR");
  // An empty variable counts as unset; the null test has to come before the dereference.
  return dir && *dir ? fs::path(dir) : fs::path("/usr/libexec/sptk/bin");
}

// --- Inputs: deterministic signals, sized by the tool's record length ---

class Noise {
 public:
  // The same seed replays the same samples, so both tools and every rerun see identical input.
  explicit Noise(std::uint32_t seed) : generator_(seed) {}
  double gaussian() {  // Box-Muller on mt19937's fully specified output
    // Adding 1 keeps u1 within (0, 1], so the logarithm never sees 0. The two draws are separate
    // statements because their order decides the sequence; each sample uses up two generator
    // outputs.
    const double u1 = (static_cast<double>(generator_()) + 1.0) / 4294967296.0;
    const double u2 = static_cast<double>(generator_()) / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
  }

 private:
  std::mt19937 generator_;
};

std::vector<float> noise(std::size_t count, double sigma, std::uint32_t seed) {
  // A fresh generator per call makes the result depend on the arguments alone, not on which tests
  // ran earlier.
  Noise source(seed);
  std::vector<float> samples(count);
  for (float& s : samples) s = static_cast<float>(sigma * source.gaussian());
  return samples;
}

// A vowel-like sound: a glottal pulse train at a wavering pitch through three
// formant resonators, with an onset ramp and a little breath noise.
std::vector<float> vowel(std::size_t count) {
  // A two-pole filter at 44.1 kHz. The bandwidth sets the pole radius r, which is below 1 for a
  // positive bandwidth, so the ringing dies away; the frequency sets the pole angle. For 730 Hz
  // and 90 Hz, r is about 0.9936, a1 about 1.976 and a2 about -0.987.
  struct Resonator {
    double a1, a2, y1 = 0.0, y2 = 0.0;
    Resonator(double frequency, double bandwidth) {
      const double r = std::exp(-std::numbers::pi * bandwidth / 44100.0);
      a1 = 2.0 * r * std::cos(2.0 * std::numbers::pi * frequency / 44100.0);
      a2 = -r * r;
    }
    double step(double x) {
      const double y = x + a1 * y1 + a2 * y2;
      // Shift the older output first; the other order would put the new value in both delays.
      y2 = y1;
      y1 = y;
      return y;
    }
  };
  Resonator formants[] = {{730.0, 90.0}, {1090.0, 110.0}, {2440.0, 170.0}};
  Noise breath(11);
  std::vector<float> samples(count);
  // Fraction of the current pitch period that has passed. It starts at 0, so the first pulse comes
  // only after about 360 samples; a shorter signal holds breath noise alone.
  double phase = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / 44100.0;
    // The pitch swings between 105 and 135 Hz, four times a second.
    const double pitch = 120.0 + 15.0 * std::sin(2.0 * std::numbers::pi * 4.0 * t);
    phase += pitch / 44100.0;
    double excitation = 0.0;
    if (phase >= 1.0) {
      // Subtracting 1 instead of resetting to 0 keeps the remainder, so rounding to whole samples
      // does not build up into a pitch error. One subtraction is enough, as a step is at most 135
      // / 44100, about 0.003.
      phase -= 1.0;
      excitation = 1.0;
    }
    double y = excitation;
    // The resonators run in series, each fed the scaled output of the one before. The loop takes
    // them by reference because each must keep its delays from sample to sample.
    for (Resonator& r : formants) y = r.step(y) * 0.05;
    // The ramp reaches 1 after 30 ms, which is 1323 samples.
    const double onset = std::min(1.0, t / 0.03);
    // Three scalings by 0.05 leave 0.000125, so 4.0e6 makes the overall factor 500. The ramp
    // applies to the voiced part only; breath noise has full strength from the first sample.
    samples[n] = static_cast<float>(onset * 4.0e6 * y + 20.0 * breath.gaussian());
  }
  return samples;
}

// Records as the chain hands them to mfcc: Blackman-windowed frames.
std::vector<float> windowedFrames(const std::vector<float>& signal, int length, int period) {
  VectorSource source(signal);
  dsp::Framer framer(FramingParams{length, period, true});
  const std::vector<double> window =
      dsp::makeWindow(dsp::WindowType::blackman, length, dsp::WindowNormalization::power);
  std::vector<float> records;
  // Runs until the framer has no more frames, appending length values for each. The product is
  // formed in double and rounded to float once.
  while (framer.next(source))
    for (std::size_t i = 0; i < window.size(); ++i)
      records.push_back(static_cast<float>(static_cast<double>(framer.frame()[i]) * window[i]));
  return records;
}

// The samples come from a function because their number depends on the option set's record length,
// known only when the two tables are combined.
struct Input {
  const char* name;
  std::function<std::string(std::size_t recordLength)> bytes;
};

// Test listings show the case by name rather than as a dump of raw bytes.
void PrintTo(const Input& input, std::ostream* out) { *out << input.name; }

const std::vector<Input>& inputs() {
  // Most inputs are multiples of the record length l, while others end inside a record. At l =
  // 4096 the last entry holds 10240 floats, two and a half records, then three bytes that do not
  // make a float.
  static const std::vector<Input> table = {
      {"noise_sigma30_partial_record",
       [](std::size_t l) { return floatBytes(noise(6 * l + 123, 30.0, 1)); }},
      {"noise_sigma3000", [](std::size_t l) { return floatBytes(noise(6 * l, 3000.0, 2)); }},
      {"noise_sigma30000", [](std::size_t l) { return floatBytes(noise(6 * l, 30000.0, 3)); }},
      {"sine_440Hz", [](std::size_t l) { return floatBytes(sine(6 * l, 440.0, 16000.0)); }},
      {"sine_21kHz", [](std::size_t l) { return floatBytes(sine(6 * l, 21000.0, 5000.0)); }},
      {"silence", [](std::size_t l) { return floatBytes(std::vector<float>(4 * l, 0.0f)); }},
      {"vowel", [](std::size_t l) { return floatBytes(vowel(6 * l)); }},
      {"vowel_windowed_frames",
       [](std::size_t l) {
         const int length = static_cast<int>(l);
         // An eighth of the length as period gives heavily overlapping frames: 512 at length 4096.
         // The lower bound of 1 matters for lengths below 8, where the division gives 0.
         return floatBytes(windowedFrames(vowel(6 * l), length, std::max(1, length / 8)));
       }},
      {"shorter_than_half_a_frame",
       [](std::size_t) { return floatBytes(sine(37, 440.0, 1000.0)); }},
      {"empty", [](std::size_t) { return std::string(); }},
      {"two_and_a_half_records_and_stray_bytes",
       [](std::size_t l) { return floatBytes(noise(5 * l / 2, 1000.0, 4)) + "\x01\x02\x03"; }},
  };
  return table;
}

// --- Option sets ---

struct OptionSet {
  // Becomes the first half of the test name, so it must be unique in its table and use only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;
  // mfcc only: when not 0, SPTK's values may differ by this much (absolute),
  // for the reason given with the case.
  double tolerance = 0.0;
};

void PrintTo(const OptionSet& options, std::ostream* out) { *out << options.name; }

int optionValue(const std::vector<std::string>& args, const std::string& option, int fallback) {
  // Finds the option only as a word of its own and takes the first match. Stopping one word early
  // guarantees that a value follows.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == option) return std::atoi(args[i + 1].c_str());
  return fallback;
}

std::size_t recordLength(const std::vector<std::string>& args) {
  // The joined form is tried first: "-l4096" gives 4096. A bare "-l" is too short to match here
  // and goes to optionValue, which reads the next word; with neither form the length is 256.
  for (const std::string& arg : args)
    if (arg.rfind("-l", 0) == 0 && arg.size() > 2)
      return static_cast<std::size_t>(std::atoi(arg.c_str() + 2));
  return static_cast<std::size_t>(optionValue(args, "-l", 256));
}

using Case = std::tuple<OptionSet, Input>;

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  // Joins the two table names, as in "defaults__silence". GoogleTest rejects duplicate names, so
  // entries must differ within each table.
  return std::string(std::get<0>(info.param).name) + "__" + std::get<1>(info.param).name;
}

struct Outputs {
  std::string ours;
  std::string sptk;
};

// Runs our tool and SPTK's on the same input file; both must succeed.
Outputs runBoth(const std::string& tool, const Case& testCase) {
  const auto& [options, input] = testCase;
  // Lives until both runs have finished, then takes the input file with it.
  const ScratchDir dir;
  const fs::path inputPath = dir.path() / "input.f32";
  writeFile(inputPath, input.bytes(recordLength(options.args)));
  std::vector<std::string> args = options.args;
  args.push_back(inputPath.string());
  const ProcessRun ours = runProcess(fs::path(VOWELSTART_TOOL_DIR) / tool, args);
  const ProcessRun sptk = runProcess(sptkDir() / tool, args);
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A failed run is
  // therefore recorded and the outputs are still compared.
  EXPECT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ours.err, "");
  EXPECT_EQ(sptk.status, 0) << sptk.err;
  return {ours.out, sptk.out};
}

class SptkComparison : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Finding mfcc stands for the whole set; if only frame or window were absent, their own runs
    // would fail instead.
    if (fs::exists(sptkDir() / "mfcc")) return;
    // Must come before the skip, which would otherwise hide a missing SPTK in CI. CI counts as set
    // whatever its value, even empty. Either way out of SetUp keeps the test body from running.
    if (std::getenv("CI")) FAIL() << "SPTK 3.9 is required in CI (" << sptkDir() << ")";
    GTEST_SKIP() << "SPTK 3.9 not found in " << sptkDir();
  }
};

// A float with the 9 significant digits that tell any two floats apart, and
// its bits.
std::string describe(float value) {
  std::ostringstream text;
  // The value is written before std::hex, and the width applies only to the bits: 1.0f gives "1
  // (0x3f800000)".
  text << std::setprecision(9) << value << " (0x" << std::hex << std::setw(8) << std::setfill('0')
       << std::bit_cast<std::uint32_t>(value) << ")";
  return text.str();
}

// The same bytes, or where the two float streams part.
::testing::AssertionResult sameFloats(const std::string& ours, const std::string& sptk) {
  if (ours == sptk) return ::testing::AssertionSuccess();
  const std::vector<float> ourValues = bytesToFloats(ours);
  const std::vector<float> sptkValues = bytesToFloats(sptk);
  const std::size_t common = std::min(ourValues.size(), sptkValues.size());
  // Comparing bits rather than values tells -0 from +0 and lets a NaN match the same NaN.
  for (std::size_t i = 0; i < common; ++i)
    if (std::bit_cast<std::uint32_t>(ourValues[i]) != std::bit_cast<std::uint32_t>(sptkValues[i]))
      return ::testing::AssertionFailure()
             << "value " << i << " differs: ours " << describe(ourValues[i]) << ", SPTK "
             << describe(sptkValues[i]);
  // No value in the common part differs, so what is left is a difference in length.
  return ::testing::AssertionFailure()
         << "ours has " << ours.size() << " bytes, SPTK's " << sptk.size() << "; the first "
         << common << " values are the same";
}

// One suite per tool, so that each can have its own option table; the check for SPTK is inherited.
class FrameVsSptk : public SptkComparison {};
class WindowVsSptk : public SptkComparison {};
class MfccVsSptk : public SptkComparison {};

TEST_P(FrameVsSptk, SameBytes) {
  const Outputs out = runBoth("frame", GetParam());
  EXPECT_TRUE(sameFloats(out.ours, out.sptk));
}

TEST_P(WindowVsSptk, SameBytes) {
  const Outputs out = runBoth("window", GetParam());
  EXPECT_TRUE(sameFloats(out.ours, out.sptk));
}

// Every value bit for bit (within the case's tolerance), except c(N)..c(M):
// ours must be +0 there.
TEST_P(MfccVsSptk, SameBitsAndZeroFromIndexN) {
  const auto& args = std::get<0>(GetParam()).args;
  const Outputs out = runBoth("mfcc", GetParam());
  // Fatal, because the loop below indexes SPTK's values by our count.
  ASSERT_EQ(out.ours.size(), out.sptk.size());
  const std::vector<float> ours = bytesToFloats(out.ours);
  const std::vector<float> sptk = bytesToFloats(out.sptk);
  // The fallbacks 12 and 20 are the tools' defaults for M and N, and must agree with them for
  // option sets that leave out -m or -n.
  const int order = optionValue(args, "-m", 12);
  const int channels = optionValue(args, "-n", 20);
  // Every occurrence counts, since a repeated -E or -0 adds another value: "chain_energy_twice"
  // has 30 + 2 = 32 values per record.
  const auto extras = static_cast<int>(std::count(args.begin(), args.end(), "-E") +
                                       std::count(args.begin(), args.end(), "-0"));
  const int width = order + extras;
  std::size_t sameBits = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // Position in the record, counted from 1. With "m_above_n" the width is 45 + 1 = 46, so value
    // 29 is c30, value 45 is the energy at index 46, and value 46 is c1 of the next record.
    const int k = static_cast<int>(i % static_cast<std::size_t>(width)) + 1;  // c1 is at 0
    const auto ourBits = std::bit_cast<std::uint32_t>(ours[i]);
    // The first condition leaves out the extras, which follow the coefficients and are compared
    // with SPTK. With M = N = 30 only c30 must be 0; with M = 45 and N = 30, c30 to c45 must.
    if (k <= order && k >= channels) {
      // All bits clear means +0; -0 would fail.
      EXPECT_EQ(ourBits, 0u) << "value " << i << " (c" << k << ")";
    } else {
      const double tolerance = std::get<0>(GetParam()).tolerance;
      // Zero tolerance needs its own branch: EXPECT_NEAR with 0 would accept -0 for +0.
      if (tolerance == 0.0)
        EXPECT_EQ(ourBits, std::bit_cast<std::uint32_t>(sptk[i]))
            << "value " << i << " (index " << k << "): ours " << describe(ours[i]) << ", SPTK "
            << describe(sptk[i]);
      else
        EXPECT_NEAR(ours[i], sptk[i], tolerance) << "value " << i << " (index " << k << ")";
      // Counts the values compared with SPTK, whether or not they matched.
      ++sameBits;
    }
  }
  // Guards against a case that checks nothing but zeros. "one_channel" has only c1, which must be
  // 0, so its -0 and -E supply the compared values. Empty output is allowed, as the empty input
  // has no records.
  if (!ours.empty()) {
    EXPECT_GT(sameBits, 0u);
  }
}

// Here -n is a switch without a value, unlike in the two tables below. The length also sizes the
// inputs: length 7 gets 42 samples where 4096 gets 24576. With period 300 and length 256, 44
// samples fall between neighbouring frames.
const std::vector<OptionSet> kFrameOptions = {
    {"l4096_p441", {"-l", "4096", "-p", "441"}},
    {"chain_l4096_p256", {"-l", "4096", "-p", "256"}},
    {"defaults", {}},
    {"not_centred", {"-n"}},
    {"n_twice_is_centred", {"-l", "7", "-p", "2", "-n", "-n"}},
    {"odd_length", {"-l", "255", "-p", "100"}},
    {"period_equals_length", {"-l", "1000", "-p", "1000"}},
    {"period_above_length", {"-l", "256", "-p", "300"}},
    {"period_above_length_not_centred", {"-l", "256", "-p", "300", "-n"}},
    {"length_1", {"-l", "1", "-p", "1"}},
};

// The inputs are sized by -l, even where -L asks for another output length. "value_in_same_word"
// is the entry that needs the joined form in recordLength.
const std::vector<OptionSet> kWindowOptions = {
    {"chain_l4096_n1", {"-l", "4096", "-n", "1"}},
    {"defaults", {}},
    {"value_in_same_word", {"-l4096", "-n1"}},
    {"blackman_no_normalisation", {"-l", "256", "-n", "0"}},
    {"blackman_magnitude", {"-l", "256", "-n", "2"}},
    {"unknown_normalisation_is_none", {"-l", "256", "-n", "3"}},
    {"hamming_odd", {"-l", "255", "-w", "1"}},
    {"hanning", {"-l", "256", "-w", "2"}},
    {"bartlett_odd", {"-l", "257", "-w", "3"}},
    {"trapezoid_magnitude", {"-l", "256", "-w", "4", "-n", "2"}},
    {"rectangular", {"-l", "256", "-w", "5"}},
    {"output_padded", {"-l", "256", "-L", "300"}},
    {"output_cut", {"-l", "256", "-L", "100"}},
};

std::vector<std::string> chainMfcc(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"-l", "4096", "-f", "44", "-m", "30",
                                   "-n", "30",   "-c", "15", "-w", "0"};
  // Extra words go last, so "chain_no_window" passes -w 0 and then -w 1 and relies on the later
  // one winning. Do not override -m or -n this way: optionValue would still read the first value,
  // and the test would look for zeros at the wrong indices.
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// A tolerance belongs only to sets with N > M + 2. "defaults_m18" sits right on the limit, 20 = 18
// + 2, and is compared bit for bit. "m_below_n" has no index that reaches N, so none of its values
// is exempt from the comparison.
const std::vector<OptionSet> kMfccOptions = {
    {"chain", chainMfcc()},
    {"chain_c0", chainMfcc({"-0"})},
    {"chain_energy", chainMfcc({"-E"})},
    {"chain_c0_energy", chainMfcc({"-E", "-0"})},
    {"chain_energy_twice", chainMfcc({"-E", "-E"})},
    {"chain_c0_twice", chainMfcc({"-0", "-0"})},
    {"chain_direct_dft", chainMfcc({"-d"})},
    {"chain_no_window", chainMfcc({"-w", "1"})},
    {"chain_fft_16384", chainMfcc({"-L", "16384"})},
    {"defaults_m18", {"-m", "18"}},
    // N > M + 2, as with the defaults (M 12, N 20): SPTK's DCT takes whatever
    // lies past its work buffer as imaginary input. That cannot change the
    // real outputs mathematically, only their rounding: silence gives 1e-16
    // instead of 0, loud noise a few ulps.
    {"defaults", {}, 1e-6},
    {"n_above_m_plus_2", {"-l", "4096", "-f", "44", "-m", "10", "-n", "30", "-c", "15"}, 1e-6},
    {"m_below_n", {"-l", "4096", "-f", "44", "-m", "29", "-n", "30", "-c", "15"}},
    {"m_above_n", {"-l", "4096", "-f", "44", "-m", "45", "-n", "30", "-c", "15", "-E"}},
    {"fft_dct_n16", {"-l", "512", "-s", "16", "-m", "16", "-n", "16"}},
    {"fft_dct_n16_direct", {"-l", "512", "-s", "16", "-m", "16", "-n", "16", "-d", "-0"}},
    {"fft_dct_n2", {"-l", "256", "-m", "2", "-n", "2", "-0"}},
    {"one_channel", {"-l", "256", "-m", "1", "-n", "1", "-0", "-E"}},
    {"n12_lifter22", {"-l", "1000", "-m", "12", "-n", "12", "-s", "22.05"}},
    {"length_4095_no_lifter", {"-l", "4095", "-f", "44", "-m", "24", "-n", "24", "-c", "0"}},
    {"pre_emphasis_floor", {"-l", "256", "-m", "20", "-n", "20", "-a", "0.5", "-e", "50"}},
    {"no_pre_emphasis_low_floor",
     {"-l", "1024", "-m", "20", "-n", "20", "-a", "0", "-e", "0.001", "-c", "7"}},
};

// Every option set meets every input: 10 sets by 11 inputs make 110 frame tests. A new input
// therefore adds a test for each option set of all three tools, and must work at record lengths
// down to 1.
INSTANTIATE_TEST_SUITE_P(Table, FrameVsSptk,
                         ::testing::Combine(::testing::ValuesIn(kFrameOptions),
                                            ::testing::ValuesIn(inputs())),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Table, WindowVsSptk,
                         ::testing::Combine(::testing::ValuesIn(kWindowOptions),
                                            ::testing::ValuesIn(inputs())),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Table, MfccVsSptk,
                         ::testing::Combine(::testing::ValuesIn(kMfccOptions),
                                            ::testing::ValuesIn(inputs())),
                         caseName);

}  // namespace
}  // namespace vowelstart::test_support
