// The onset refinement on small signals whose vowel starts are known exactly.
#include "refine/refine_onset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace vowelstart {
namespace {

constexpr double RATE = 44100.0;

std::int64_t sampleAt(double seconds) { return std::llround(seconds * RATE); }

// Appends `seconds` of a harmonic sound: `harmonics` multiples of pitchHz
// with amplitudes amplitude / k, in phase from the sound's own start.
void appendVoiced(std::vector<float>& signal, double seconds, double pitchHz, int harmonics,
                  double amplitude) {
  const std::int64_t count = sampleAt(seconds);
  for (std::int64_t i = 0; i < count; ++i) {
    double value = 0.0;
    for (int k = 1; k <= harmonics; ++k)
      value += std::sin(2 * std::numbers::pi * pitchHz * k * static_cast<double>(i) / RATE) / k;
    signal.push_back(static_cast<float>(amplitude * value));
  }
}

// Appends `seconds` of uniform white noise of the given peak (a fixed
// generator, so every run sees the same samples); 0 gives silence.
void appendNoise(std::vector<float>& signal, double seconds, double peak) {
  std::uint32_t state = 12345;
  const std::int64_t count = sampleAt(seconds);
  for (std::int64_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const double uniform = static_cast<double>(state) / 4294967296.0 * 2.0 - 1.0;
    signal.push_back(static_cast<float>(peak * uniform));
  }
}

struct RefineCase {
  std::string name;
  double beforeSeconds;       // the sound before the vowel, which starts here
  double noisePeak;           // that sound: noise of this peak (0: silence)...
  double consonantAmplitude;  // ...and, if above 0, from 0.1 s on a duller voiced sound
  double startOffsetMs;       // the MFCC start, from the vowel's first sample
  bool moves;                 // whether the start should move...
  double landsMs = 0.0;       // ...to here, from the vowel's first sample
  double tailMs = 0.0;        // the noise's tail over the vowel's first ms (see signalOf)
};

// The vowel: 150 Hz, 10 harmonics, peaks near 16000 on the 16-bit scale.
constexpr double VOWEL_AMPLITUDE = 5000.0;
constexpr double TAIL_PEAK = 4000.0;

std::vector<float> signalOf(const RefineCase& testCase) {
  std::vector<float> signal;
  if (testCase.consonantAmplitude > 0) {
    appendNoise(signal, 0.1, testCase.noisePeak);
    // A nasal-like sound: the vowel's pitch, little above the first harmonics.
    appendVoiced(signal, testCase.beforeSeconds - 0.1, 150.0, 3, testCase.consonantAmplitude);
  } else {
    appendNoise(signal, testCase.beforeSeconds, testCase.noisePeak);
  }
  appendVoiced(signal, 0.3, 150.0, 10, VOWEL_AMPLITUDE);
  // Under the tail the vowel is 6 dB down and loud noise lies over it.
  const auto vowelFirst = signal.size() - static_cast<std::size_t>(sampleAt(0.3));
  std::vector<float> tail;
  appendNoise(tail, testCase.tailMs / 1000.0, TAIL_PEAK);
  for (std::size_t i = 0; i < tail.size(); ++i)
    signal[vowelFirst + i] = signal[vowelFirst + i] * 0.5f + tail[i];
  appendNoise(signal, 0.1, 0.0);
  return signal;
}

class Refine : public testing::TestWithParam<RefineCase> {};

TEST_P(Refine, MovesTheStartOnlyWhereTheVowelStartsAbruptly) {
  const RefineCase& testCase = GetParam();
  const std::vector<float> signal = signalOf(testCase);
  const double vowelSec = testCase.beforeSeconds;
  const double startSec = vowelSec + testCase.startOffsetMs / 1000.0;
  const double pointSec = vowelSec + 0.15;

  // Given the stretch refineSpan asks for, cut to the signal.
  const SampleSpan span = refineSpan(startSec, pointSec);
  const std::int64_t first = std::max<std::int64_t>(span.first, 0);
  const std::int64_t end =
      std::min<std::int64_t>(span.end, static_cast<std::int64_t>(signal.size()));
  ASSERT_LT(first, sampleAt(startSec));
  ASSERT_GT(end, sampleAt(pointSec));
  const std::span<const float> stretch(signal.data() + first,
                                       static_cast<std::size_t>(end - first));
  const double refined = refineOnset(stretch, first, startSec, pointSec);

  if (testCase.moves) {
    // A sound at full strength from its first sample fills a sixteenth (12 dB)
    // of the one-period window centred 0.44 periods before it: the start
    // lands there, within half a period (3.3 ms at 150 Hz) before the sound.
    const double landsSec = vowelSec + testCase.landsMs / 1000.0;
    EXPECT_GE(refined, landsSec - 0.5 / 150.0);
    EXPECT_LE(refined, landsSec);
  } else {
    EXPECT_EQ(refined, startSec);
  }
  // The same samples from another offset into the recording give the same
  // start, shifted with them.
  std::vector<float> shifted(441, 0.0f);
  shifted.insert(shifted.end(), stretch.begin(), stretch.end());
  EXPECT_NEAR(refineOnset(shifted, first - 441, startSec, pointSec), refined, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Refine,
    testing::Values(
        // After silence: a start early in the silence and one late in the vowel move.
        RefineCase{"SilenceThenVowelStartEarly", 0.2, 0.0, 0.0, -25.0, true},
        RefineCase{"SilenceThenVowelStartLate", 0.2, 0.0, 0.0, 12.0, true},
        // After noise (aspiration, frication) 30 dB below the vowel.
        RefineCase{"NoiseThenVowelStartEarly", 0.2, 300.0, 0.0, -30.0, true},
        RefineCase{"NoiseThenVowelStartLate", 0.2, 300.0, 0.0, 8.0, true},
        // A start far into the vowel moves after noise, where a vowel starts
        // abruptly, and not after silence, where a voiced consonant can start.
        RefineCase{"NoiseThenVowelStartFarIn", 0.2, 300.0, 0.0, 60.0, true},
        RefineCase{"SilenceThenVowelStartFarIn", 0.2, 0.0, 0.0, 60.0, false},
        // A voiced consonant 8 dB below the vowel, 80 ms long, then the vowel:
        // the MFCC start at the boundary is kept, and so is one before it.
        RefineCase{"VoicedConsonantThenVowel", 0.18, 0.0, 2000.0, 0.0, false},
        RefineCase{"VoicedConsonantThenVowelStartEarly", 0.18, 0.0, 2000.0, -15.0, false},
        // Only 30 ms of it after silence: a start near the vowel is still
        // kept, not moved to where the consonant begins.
        RefineCase{"ShortVoicedConsonantThenVowelStartEarly", 0.13, 0.0, 2000.0, -10.0, false},
        // A start in the silence before it is early whatever follows: it
        // moves to where the consonant's voicing begins.
        RefineCase{"ShortVoicedConsonantThenVowelStartInSilence", 0.13, 0.0, 2000.0, -45.0, true,
                   -30.0},
        // After noise whose tail lies over the vowel's first 30 ms, starts
        // past the tail move: the vowel under it is quieter, not another sound.
        RefineCase{"NoiseTailOverVowelStartPastIt", 0.2, 300.0, 0.0, 40.0, true, 0.0, 30.0},
        RefineCase{"NoiseTailOverVowelStartFarIn", 0.2, 300.0, 0.0, 70.0, true, 0.0, 30.0},
        // 40 ms of it after noise, as in /sn/: a start in the vowel is kept.
        RefineCase{"NoiseThenVoicedConsonantThenVowelStartIn", 0.14, 300.0, 2000.0, 20.0, false},
        // 60 ms of it as loud as the vowel below 1 kHz, as an /n/ or /r/
        // after /t/ or /s/ can be: the duller run keeps a start at the vowel.
        RefineCase{"NoiseThenLoudVoicedConsonantThenVowel", 0.16, 300.0, 5000.0, 0.0, false}),
    [](const testing::TestParamInfo<RefineCase>& info) { return info.param.name; });

TEST(RefineEdges, AStartWithoutTheSamplesAroundItIsKept) {
  std::vector<float> signal;
  appendVoiced(signal, 0.3, 150.0, 10, VOWEL_AMPLITUDE);
  // The vowel reaches the stretch's first sample: nothing shows where it began.
  EXPECT_EQ(refineOnset(signal, 0, 0.05, 0.15), 0.05);
  // Too few samples for a single frame, or none at all.
  EXPECT_EQ(refineOnset(std::span<const float>(signal.data(), 100), 0, 0.001, 0.002), 0.001);
  EXPECT_EQ(refineOnset({}, 0, 1.0, 1.2), 1.0);
  // A point in silence has no vowel to measure.
  std::vector<float> silence(sampleAt(0.4), 0.0f);
  EXPECT_EQ(refineOnset(silence, 0, 0.2, 0.3), 0.2);
}

// The mean square, below about 1 kHz (a 32-sample moving average, as the
// refinement's), of the vowel appendVoiced makes at this amplitude.
double lowBandPower(double amplitude) {
  std::vector<float> vowel;
  appendVoiced(vowel, 0.1, 150.0, 10, amplitude);
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t i = 32; i + 32 < vowel.size(); ++i, ++count) {
    double average = 0.0;
    for (std::size_t k = i - 16; k < i + 16; ++k) average += vowel[k];
    sum += (average / 32) * (average / 32);
  }
  return sum / static_cast<double>(count);
}

// --recommended's refinement against -r's on the same signals: a vowel whose
// onset is vowelSec, with the MFCC start startOffsetMs from it.
struct RecommendedCase {
  std::string name;
  std::vector<float> signal;
  double vowelSec;
  double startOffsetMs;
  bool standardMoves;
  bool recommendedMoves;
};

// The measured vowel after whatever a case puts before it, and a short
// pause after it.
void appendVowelAndPause(std::vector<float>& signal) {
  appendVoiced(signal, 0.3, 150.0, 10, VOWEL_AMPLITUDE);
  appendNoise(signal, 0.1, 0.0);
}

std::vector<RecommendedCase> recommendedCases() {
  std::vector<RecommendedCase> cases;
  // A vowel, 60 ms of a stop's closure, the vowel measured: the search put
  // the start in the vowel before.
  std::vector<float> twoVowels;
  appendVoiced(twoVowels, 0.2, 120.0, 10, VOWEL_AMPLITUDE);
  appendNoise(twoVowels, 0.06, 0.0);
  appendVowelAndPause(twoVowels);
  cases.push_back({"StartInTheVowelBefore", twoVowels, 0.26, -90.0, false, true});
  cases.push_back({"StartInTheClosure", twoVowels, 0.26, -30.0, true, true});

  std::vector<float> afterSilence;
  appendNoise(afterSilence, 0.2, 0.0);
  appendVowelAndPause(afterSilence);
  // Far into a vowel after a pause, where the search can settle in a
  // diphthong's second half.
  cases.push_back({"StartFarInAfterSilence", afterSilence, 0.2, 60.0, false, true});

  // A stop's burst after silence, 14 ms before the vowel: a 1 ms pulse
  // whose energy over one period (6.7 ms) lies 7 dB below the vowel's middle
  // under 1 kHz, above the 9 dB down where the onset is found, but whose
  // energy split over two periods cannot be. The onset is the vowel's, not
  // the burst's, where -r's is.
  std::vector<float> burst;
  appendNoise(burst, 0.186, 0.0);
  const double periodSamples = RATE / 150.0;
  const double pulseSamples = static_cast<double>(sampleAt(0.001));
  const double pulse = std::sqrt(lowBandPower(VOWEL_AMPLITUDE) * std::pow(10.0, -0.7) *
                                 periodSamples / pulseSamples);
  burst.insert(burst.end(), static_cast<std::size_t>(pulseSamples), static_cast<float>(pulse));
  appendNoise(burst, 0.2 - static_cast<double>(burst.size()) / RATE, 0.0);
  appendVowelAndPause(burst);
  cases.push_back({"BurstBeforeTheVowel", burst, 0.2, -5.0, true, true});

  // A stop's closure with a faint hum of voicing, some 30 dB below the vowel.
  std::vector<float> hum;
  appendNoise(hum, 0.1, 0.0);
  appendVoiced(hum, 0.1, 150.0, 3, 150.0);
  appendVowelAndPause(hum);
  cases.push_back({"FaintHumBeforeTheVowel", hum, 0.2, 10.0, false, true});

  // Aspiration about 10.5 dB below the vowel under 1 kHz (its 32-sample
  // average): as loud there as a voiced consonant, but aperiodic; and
  // below the 9 dB at which the onset is found.
  std::vector<float> aspiration;
  appendNoise(aspiration, 0.1, 0.0);
  appendNoise(aspiration, 0.1, 13000.0);
  appendVowelAndPause(aspiration);
  cases.push_back({"LoudAspirationBeforeTheVowel", aspiration, 0.2, 10.0, false, true});

  // A duller voiced consonant before the vowel still keeps the start.
  std::vector<float> consonant;
  appendNoise(consonant, 0.1, 0.0);
  appendVoiced(consonant, 0.08, 150.0, 3, 2000.0);
  appendVowelAndPause(consonant);
  cases.push_back({"VoicedConsonantThenVowel", consonant, 0.18, 0.0, false, false});
  return cases;
}

TEST(RefineRecommended, MovesStartsRKeepsAndLandsPastBursts) {
  for (const RecommendedCase& testCase : recommendedCases()) {
    SCOPED_TRACE(testCase.name);
    const double startSec = testCase.vowelSec + testCase.startOffsetMs / 1000.0;
    const double pointSec = testCase.vowelSec + 0.15;
    const double standard = refineOnset(testCase.signal, 0, startSec, pointSec);
    const double recommended =
        refineOnset(testCase.signal, 0, startSec, pointSec, recommendedRefinement());
    if (testCase.standardMoves) {
      EXPECT_NE(standard, startSec);
    } else {
      EXPECT_EQ(standard, startSec);
    }
    if (!testCase.recommendedMoves) {
      EXPECT_EQ(recommended, startSec);
      continue;
    }
    // At 9 dB down the one-period window centred 0.375 periods before the
    // vowel's first sample holds enough of it: later than -r's 12 dB (0.44
    // periods), within half a period of the vowel.
    EXPECT_GE(recommended, testCase.vowelSec - 0.5 / 150.0);
    EXPECT_LE(recommended, testCase.vowelSec);
    if (testCase.standardMoves) {
      EXPECT_GT(recommended, standard);
    }
  }
}

}  // namespace
}  // namespace vowelstart
