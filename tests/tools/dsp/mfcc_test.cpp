#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <ostream>
#include <random>
#include <vector>

#include "tools/dsp/dct.h"
#include "tools/dsp/framing.h"
#include "tools/dsp/mel_filterbank.h"
#include "tools/dsp/mfcc.h"
#include "tools/dsp/mfcc_batch.h"
#include "tools/dsp/tool_params.h"
#include "tools/dsp/window.h"

#include "recipe_params.h"
#include "sample_source.h"

namespace vowelstart::dsp {
namespace {

// The chain's filterbank: fs 44 kHz, FFT 8192, 30 channels. Channel 1 peaks
// at 83.1 Hz, so bins 1..15 lie on its rising side only; channel 30 peaks at
// 19590.2 Hz, so bins 3648..4095 feed its falling side and the spill.
TEST(MelFilterbank, BinsFeedTheChannelsAroundThem) {
  const MelFilterbank filterbank(8192, 44000.0, 30);
  std::vector<double> channels(32);
  auto channelsOfBin = [&](std::size_t bin) {
    std::vector<double> magnitude(4096, 0.0);
    magnitude[bin] = 1.0;
    filterbank.apply(magnitude, channels);
    std::vector<int> fed;
    for (int j = 0; j < 32; ++j)
      if (channels[static_cast<std::size_t>(j)] != 0.0) fed.push_back(j);
    return fed;
  };
  EXPECT_EQ(channelsOfBin(15), std::vector<int>{1});
  EXPECT_EQ(channelsOfBin(16), (std::vector<int>{1, 2}));
  EXPECT_EQ(channelsOfBin(3647), (std::vector<int>{29, 30}));
  EXPECT_EQ(channelsOfBin(3648), (std::vector<int>{30, 31}));
  EXPECT_EQ(channelsOfBin(4095), (std::vector<int>{30, 31}));
}

// A bin above channel 1's peak splits its magnitude between two channels.
TEST(MelFilterbank, SharesOfABinAddUpToItsMagnitude) {
  const MelFilterbank filterbank(8192, 44000.0, 30);
  std::vector<double> channels(32);
  for (const std::size_t bin : {15u, 16u, 700u, 2000u, 3647u, 4095u}) {
    std::vector<double> magnitude(4096, 0.0);
    magnitude[bin] = 3.0;
    filterbank.apply(magnitude, channels);
    double total = 0.0;
    for (const double c : channels) total += c;
    if (bin == 15)
      EXPECT_LT(total, 3.0);  // below channel 1's peak: the falling share belongs to no channel
    else
      EXPECT_NEAR(total, 3.0, 1e-12) << bin;
  }
}

// Real outputs of SPTK's DCT against the orthonormal DCT-II,
// whatever the spill, on both of its paths.
struct DctCase {
  int channels;
  bool direct;
  double spill;
};

// Listings and test names show the case as "n16_fft_spill1000000".
void PrintTo(const DctCase& c, std::ostream* out) {
  *out << "n" << c.channels << (c.direct ? "_direct" : "_fft") << "_spill"
       << static_cast<long long>(c.spill);
}

class SptkDctTest : public ::testing::TestWithParam<DctCase> {};

TEST_P(SptkDctTest, RealPartIsTheDctTwo) {
  const auto [n, direct, spill] = GetParam();
  std::mt19937 generator(7);
  std::uniform_real_distribution<double> uniform(0.0, 20.0);
  std::vector<double> logs(static_cast<std::size_t>(n));
  for (double& v : logs) v = uniform(generator);
  SptkDct dct(n, n, direct);
  std::vector<double> coefficients(static_cast<std::size_t>(n));
  dct.compute(logs, spill, coefficients);
  for (int k = 0; k < n; ++k) {
    long double sum = 0.0L;
    for (int i = 0; i < n; ++i)
      sum += logs[static_cast<std::size_t>(i)] *
             std::cos(std::numbers::pi_v<long double> * k * (2 * i + 1) / (2.0L * n));
    const long double scale = std::sqrt((k == 0 ? 1.0L : 2.0L) / n);
    EXPECT_NEAR(coefficients[static_cast<std::size_t>(k)], static_cast<double>(scale * sum),
                1e-12 + 1e-14 * spill)
        << "k=" << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, SptkDctTest,
                         ::testing::Values(DctCase{30, true, 0.0}, DctCase{30, true, 1e6},
                                           DctCase{16, false, 0.0}, DctCase{16, false, 1e6},
                                           DctCase{16, true, 1e6}, DctCase{2, false, 5.0},
                                           DctCase{1, false, 5.0}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// mfcc's parameters in the chain the program ships, at its defaults.
MFCCParams chainParams() { return vowelstart::test_support::recipeMFCCParams(); }

// Values SPTK 3.9 writes for one record of 1000 sin(2 pi n / 100), printed
// with 9 digits, which identify a float.
TEST(MFCCAnalyzer, ReproducesSptkOnASine) {
  MFCCParams params = chainParams();
  params.extraCount = 2;
  params.c0First = true;
  MFCCAnalyzer analyzer(params);
  std::vector<float> record(4096);
  for (std::size_t n = 0; n < record.size(); ++n)
    record[n] = static_cast<float>(
        1000.0 * std::sin(2.0 * std::numbers::pi * static_cast<double>(n) / 100.0));
  std::vector<float> out(analyzer.outputSize());
  ASSERT_EQ(out.size(), 32u);
  analyzer.analyze(record, out);
  EXPECT_EQ(out[0], 7.82053471f);
  EXPECT_EQ(out[1], 9.34776402f);
  EXPECT_EQ(out[2], 3.59303999f);
  EXPECT_EQ(out[3], -3.55391622f);
  EXPECT_EQ(out[28], -0.0131697003f);
  EXPECT_EQ(out[29], 0.0f);  // SPTK: 104.728851, read past its DCT
  EXPECT_EQ(out[30], 57.4244232f);
  EXPECT_EQ(out[31], 21.4410496f);
}

// The chain frame | window | mfcc on 1 s of 16000 sin(2 pi 440 t) at 44.1 kHz.
TEST(MFCCAnalyzer, ReproducesSptkChainOnATone) {
  const std::vector<float> samples = vowelstart::test_support::sine(44100, 440.0, 16000.0);
  vowelstart::test_support::VectorSource source(samples);
  Framer framer(vowelstart::test_support::recipeFramingParams());
  const WindowParams windowParams = vowelstart::test_support::recipeWindowParams();
  const std::vector<double> window =
      makeWindow(windowParams.type, windowParams.length, windowParams.normalization);
  MFCCAnalyzer analyzer(chainParams());
  std::vector<float> windowed(4096);
  std::vector<std::vector<float>> frames;
  while (framer.next(source)) {
    for (std::size_t i = 0; i < windowed.size(); ++i)
      windowed[i] = static_cast<float>(static_cast<double>(framer.frame()[i]) * window[i]);
    frames.emplace_back(30);
    analyzer.analyze(windowed, frames.back());
  }
  ASSERT_EQ(frames.size(), 173u);
  EXPECT_EQ(frames[0][0], 5.62599945f);
  EXPECT_EQ(frames[0][1], 5.27624559f);
  EXPECT_EQ(frames[0][14], 0.46517545f);
  EXPECT_EQ(frames[8][0], 13.438427f);
  EXPECT_EQ(frames[8][1], 15.5991507f);
  EXPECT_EQ(frames[8][14], 3.97407269f);
  EXPECT_EQ(frames[100][0], 13.4381971f);
  EXPECT_EQ(frames[100][1], 15.5988245f);
  EXPECT_EQ(frames[100][14], 3.9741385f);
  for (const auto& frame : frames) EXPECT_EQ(frame[29], 0.0f);
}

TEST(MFCCAnalyzer, SilenceGivesZerosAndTheEnergyFloor) {
  MFCCParams params = chainParams();
  params.order = 40;  // beyond the 30 channels: 0 as well
  params.extraCount = 2;
  params.c0First = true;
  MFCCAnalyzer analyzer(params);
  const std::vector<float> record(4096, 0.0f);
  std::vector<float> out(analyzer.outputSize(), 1.0f);
  analyzer.analyze(record, out);
  for (int k = 0; k < 41; ++k) EXPECT_EQ(out[static_cast<std::size_t>(k)], 0.0f) << k;
  EXPECT_EQ(out[41], -1.0e10f);
}

// Batches of any size, shared between the two threads or not, give each
// record's coefficients to the bit, in order.
TEST(MFCCBatchAnalyzer, GivesWhatOneAnalyzerGivesRecordByRecord) {
  MFCCParams params;
  params.recordLength = 512;
  params.samplingRateKHz = 44.0;
  params.order = 12;
  params.channelCount = 20;
  params.extraCount = 1;  // -E: the energy as well
  std::mt19937 random(7);
  std::uniform_real_distribution<float> sample(-3000.0f, 3000.0f);
  const std::size_t length = static_cast<std::size_t>(params.recordLength);
  std::vector<float> records(length * 300);
  for (float& value : records) value = sample(random);

  MFCCBatchAnalyzer batches(params);
  MFCCAnalyzer single(params);
  const std::size_t outSize = single.outputSize();
  ASSERT_EQ(batches.outputSize(), outSize);
  ASSERT_EQ(batches.recordsPerBatch(), (std::size_t{1} << 20) / (length * sizeof(float)));
  for (const std::size_t count : {1u, 2u, 3u, 257u, 300u}) {
    std::vector<float> batchOut(count * outSize);
    batches.analyze(std::span(records).first(count * length), batchOut);
    std::vector<float> expected(count * outSize);
    for (std::size_t i = 0; i < count; ++i) {
      single.analyze(std::span(records).subspan(i * length, length),
                     std::span(expected).subspan(i * outSize, outSize));
    }
    EXPECT_EQ(std::memcmp(batchOut.data(), expected.data(), expected.size() * sizeof(float)), 0)
        << count << " records";
  }
}

TEST(MFCCParams, RefusesWhatSptkLeavesUndefined) {
  auto withChange = [](auto change) {
    MFCCParams params;
    change(params);
    return params.problem().has_value();
  };
  EXPECT_FALSE(withChange([](MFCCParams&) {}));
  EXPECT_TRUE(withChange([](MFCCParams& p) { p.recordLength = 0; }));
  EXPECT_TRUE(withChange([](MFCCParams& p) { p.recordLength = 3; }));  // FFT of 4
  EXPECT_TRUE(withChange([](MFCCParams& p) { p.fftLength = 1000; }));  // not a power of two
  EXPECT_TRUE(withChange([](MFCCParams& p) { p.fftLength = 128; }));   // shorter than the record
  EXPECT_TRUE(withChange([](MFCCParams& p) {
    p.recordLength = 1;
    p.fftLength = 8;
  }));  // Hamming of 1 value
  EXPECT_FALSE(withChange([](MFCCParams& p) {
    p.recordLength = 1;
    p.fftLength = 8;
    p.hammingWindow = false;
  }));
  EXPECT_TRUE(withChange([](MFCCParams& p) { p.samplingRateKHz = 0; }));
  EXPECT_TRUE(withChange([](MFCCParams& p) { p.channelCount = 0; }));
  EXPECT_TRUE(withChange([](MFCCParams& p) { p.order = -1; }));
  EXPECT_TRUE(withChange([](MFCCParams& p) { p.extraCount = 3; }));
  EXPECT_EQ(MFCCParams{}.effectiveFftLength(), 512u);
  MFCCParams chain = chainParams();
  EXPECT_EQ(chain.effectiveFftLength(), 8192u);
  chain.recordLength = 4095;
  EXPECT_EQ(chain.effectiveFftLength(), 4096u);
}

}  // namespace
}  // namespace vowelstart::dsp
