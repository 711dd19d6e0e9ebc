#include "refine/refine_onset.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vowelstart {
namespace {

constexpr std::ptrdiff_t LOW_BAND_WIDTH = 32;  // samples averaged: first null at 1378 Hz
constexpr std::ptrdiff_t DECIMATION = 2;       // voicing: pairs of samples averaged
constexpr double FRAME_STEP_MS = 1.0;
constexpr double FRAME_MS = 20.0;  // energy and voicing window
// The frames after a frame (or before it) whose windows reach over it.
constexpr auto STRADDLING_FRAMES = static_cast<std::size_t>(FRAME_MS / 2 / FRAME_STEP_MS);
constexpr double REFERENCE_MS = 20.0;  // the vowel's energy: this around the point
constexpr double LOWEST_PITCH_HZ = 80.0;
constexpr double HIGHEST_PITCH_HZ = 400.0;
constexpr double SPAN_BEFORE_MS = 150.0;  // refineSpan: before the start...
constexpr double SPAN_AFTER_MS = 15.0;    // ...and after the point

std::ptrdiff_t samplesOf(double ms, double sampleRate) {
  return static_cast<std::ptrdiff_t>(std::lround(ms * sampleRate / 1000.0));
}

double fromDb(double db) { return std::pow(10.0, db / 10.0); }

// Sums of squares over any span of a signal, from prefix sums.
class Energy {
 public:
  explicit Energy(const std::vector<double>& signal) : prefix_(signal.size() + 1, 0.0) {
    for (std::size_t i = 0; i < signal.size(); ++i)
      prefix_[i + 1] = prefix_[i] + signal[i] * signal[i];
  }
  // Mean square over [first, end), cut to the signal; 0 for an empty span.
  double mean(std::ptrdiff_t first, std::ptrdiff_t end) const {
    const auto size = static_cast<std::ptrdiff_t>(prefix_.size()) - 1;
    first = std::clamp<std::ptrdiff_t>(first, 0, size);
    end = std::clamp<std::ptrdiff_t>(end, first, size);
    if (end == first) return 0.0;
    return (prefix_[static_cast<std::size_t>(end)] - prefix_[static_cast<std::size_t>(first)]) /
           static_cast<double>(end - first);
  }

 private:
  std::vector<double> prefix_;
};

// Stage 1: a centred moving average of LOW_BAND_WIDTH samples.
std::vector<double> lowBand(std::span<const float> samples) {
  const auto count = static_cast<std::ptrdiff_t>(samples.size());
  std::vector<double> prefix(samples.size() + 1, 0.0);
  for (std::size_t i = 0; i < samples.size(); ++i) prefix[i + 1] = prefix[i] + samples[i];
  std::vector<double> low(samples.size());
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(i - LOW_BAND_WIDTH / 2, 0);
    const std::ptrdiff_t end = std::min(first + LOW_BAND_WIDTH, count);
    low[static_cast<std::size_t>(i)] =
        (prefix[static_cast<std::size_t>(end)] - prefix[static_cast<std::size_t>(first)]) /
        static_cast<double>(end - first);
  }
  return low;
}

// Mean squares of the low band, of the rest of the signal and of the whole.
struct BandEnergies {
  double low = 0.0;
  double high = 0.0;
  double whole = 0.0;
};

struct Frame {
  std::ptrdiff_t centre = 0;  // sample of the stretch
  double energy = 0.0;        // mean square of the low band over FRAME_MS
  double high = 0.0;          // ...of the rest of the signal
  double whole = 0.0;         // ...of the whole signal
  double voicing = 0.0;       // largest normalised autocorrelation, -1..1
  std::ptrdiff_t period = 0;  // the lag it was found at, in samples
};

// The three energies over any span.
class Bands {
 public:
  Bands(std::span<const float> samples, const std::vector<double>& low)
      : low_(low),
        high_(highPart(samples, low)),
        whole_(std::vector<double>(samples.begin(), samples.end())) {}
  BandEnergies mean(std::ptrdiff_t first, std::ptrdiff_t end) const {
    return {low_.mean(first, end), high_.mean(first, end), whole_.mean(first, end)};
  }
  const Energy& low() const { return low_; }

 private:
  static std::vector<double> highPart(std::span<const float> samples,
                                      const std::vector<double>& low) {
    std::vector<double> high(low.size());
    for (std::size_t i = 0; i < low.size(); ++i) high[i] = samples[i] - low[i];
    return high;
  }
  Energy low_;
  Energy high_;
  Energy whole_;
};

// The largest normalised autocorrelation of the window of `decimated` that
// ends at `end`, against itself shifted back by each lag in [minLag, maxLag],
// and that lag.
std::pair<double, std::ptrdiff_t> voicingAt(const std::vector<double>& decimated,
                                            std::ptrdiff_t end, std::ptrdiff_t length,
                                            std::ptrdiff_t minLag, std::ptrdiff_t maxLag) {
  const std::ptrdiff_t first = end - length;
  double best = -1.0;
  std::ptrdiff_t bestLag = maxLag;
  for (std::ptrdiff_t lag = minLag; lag <= maxLag; ++lag) {
    double product = 0.0, now = 0.0, before = 0.0;
    for (std::ptrdiff_t i = first; i < end; ++i) {
      const double a = decimated[static_cast<std::size_t>(i)];
      const double b = decimated[static_cast<std::size_t>(i - lag)];
      product += a * b;
      now += a * a;
      before += b * b;
    }
    // Normalised by the mean of the two energies, not their geometric mean,
    // so that a window half in silence is not taken for a periodic one.
    if (now + before > 0.0 && 2 * product / (now + before) > best) {
      best = 2 * product / (now + before);
      bestLag = lag;
    }
  }
  return {best, bestLag};
}

// Stage 2: a frame every FRAME_STEP_MS whose windows (the voicing's reaching
// a longest period further back) lie inside the stretch. Voicing is found on
// the whole band, where aspiration and frication are plainly aperiodic.
std::vector<Frame> analyseFrames(std::span<const float> samples, const Bands& bands,
                                 const RefineParameters& parameters) {
  const double rate = parameters.sampleRate;
  const double decimatedRate = rate / DECIMATION;
  const std::ptrdiff_t half = samplesOf(FRAME_MS / 2, rate);
  const auto minLag = static_cast<std::ptrdiff_t>(std::lround(decimatedRate / HIGHEST_PITCH_HZ));
  const auto maxLag = static_cast<std::ptrdiff_t>(std::lround(decimatedRate / LOWEST_PITCH_HZ));
  const std::ptrdiff_t length = 2 * half / DECIMATION;

  std::vector<double> decimated;
  for (std::size_t i = 0; i + 1 < samples.size(); i += DECIMATION)
    decimated.push_back((static_cast<double>(samples[i]) + samples[i + 1]) / 2);
  const auto decimatedCount = static_cast<std::ptrdiff_t>(decimated.size());

  std::vector<Frame> frames;
  const double step = FRAME_STEP_MS * rate / 1000.0;
  const std::ptrdiff_t firstCentre = half + maxLag * DECIMATION;
  for (std::ptrdiff_t k = 0;; ++k) {
    const std::ptrdiff_t centre =
        firstCentre + static_cast<std::ptrdiff_t>(std::lround(static_cast<double>(k) * step));
    const std::ptrdiff_t decimatedEnd = (centre + half) / DECIMATION;
    if (decimatedEnd > decimatedCount) break;
    const auto [voicing, lag] = voicingAt(decimated, decimatedEnd, length, minLag, maxLag);
    const BandEnergies energies = bands.mean(centre - half, centre + half);
    frames.push_back(
        {centre, energies.low, energies.high, energies.whole, voicing, lag * DECIMATION});
  }
  return frames;
}

struct VoicedRun {
  std::size_t first = 0;          // the run's first frame
  std::size_t unvoicedFirst = 0;  // the first frame of the unvoiced stretch before it
};

// Stage 3: the run of the vowel's frames around the point and the unvoiced
// stretch before it; nothing when the point's frame is not the vowel's, when
// the run reaches too near the stretch's first frame to tell, or when the
// frames before the run are not all unvoiced for minUnvoicedMs.
std::optional<VoicedRun> findVoicedRun(const std::vector<Frame>& frames, std::ptrdiff_t point,
                                       double reference, const RefineParameters& parameters) {
  const double loud = reference * fromDb(-parameters.runDropDb);
  const double silent = reference * fromDb(-parameters.silenceDropDb);
  // Within a few dB of the vowel a frame is the vowel's however periodic it
  // looks: a diphone join or a jump in pitch can spoil a window's periodicity.
  const double vowelLike = reference * fromDb(-parameters.vowelDropDb);
  const auto isLoudVoiced = [&](const Frame& frame) {
    return frame.energy >= vowelLike ||
           (frame.energy >= loud && frame.voicing >= parameters.voicedCorrelation);
  };
  // Before the run, a frame is unvoiced when it is silent, or neither clearly
  // periodic nor near the vowel's loudness (a diphone join or a glottal
  // irregularity can make a nasal look aperiodic, never as quiet as noise).
  const double noisy = reference * fromDb(-parameters.unvoicedDropDb);
  const double aperiodicLoud = reference * fromDb(-parameters.aperiodicDropDb);
  const auto isUnvoiced = [&](const Frame& frame) {
    return frame.energy < silent ||
           (frame.energy < noisy && frame.voicing < parameters.consonantCorrelation) ||
           (frame.energy < aperiodicLoud && frame.voicing < parameters.aperiodicCorrelation);
  };
  std::size_t at = 0;
  while (at + 1 < frames.size() && frames[at + 1].centre <= point) ++at;
  if (!isLoudVoiced(frames[at])) return std::nullopt;
  while (at > 0 && isLoudVoiced(frames[at - 1])) --at;
  // The frames whose windows straddle the run's first are left out; the
  // minUnvoicedMs before them must all be unvoiced.
  const auto unvoicedFrames = static_cast<std::size_t>(parameters.minUnvoicedMs / FRAME_STEP_MS);
  if (at < STRADDLING_FRAMES + unvoicedFrames) return std::nullopt;
  VoicedRun run{at, at - STRADDLING_FRAMES};
  for (std::size_t k = run.unvoicedFirst - unvoicedFrames; k < run.unvoicedFirst; ++k) {
    if (!isUnvoiced(frames[k])) return std::nullopt;
  }
  while (run.unvoicedFirst > 0 && isUnvoiced(frames[run.unvoicedFirst - 1])) --run.unvoicedFirst;
  return run;
}

// Where the unvoiced stretch before the run begins, in samples of the stretch
// given: its first frame's centre, or the stretch's start when it reaches it.
std::ptrdiff_t unvoicedStart(const std::vector<Frame>& frames, const VoicedRun& run) {
  return run.unvoicedFirst == 0 ? std::ptrdiff_t{0} : frames[run.unvoicedFirst].centre;
}

// Stage 3, the run's head: the headMs of frames after those whose windows
// straddle the run's first are as bright as the vowel, their high band's
// share of the energy within headTiltDb of the vowel's. A nasal, an
// approximant or the voicing of a voiced stop is duller than the vowel after it.
bool headIsAsBrightAsVowel(const std::vector<Frame>& frames, const VoicedRun& run,
                           const BandEnergies& vowel, const RefineParameters& parameters) {
  const auto head = static_cast<std::size_t>(parameters.headMs / FRAME_STEP_MS);
  const double tilt = vowel.high / vowel.low * fromDb(-parameters.headTiltDb);
  for (std::size_t k = run.first + STRADDLING_FRAMES;
       k <= run.first + STRADDLING_FRAMES + head && k < frames.size(); ++k) {
    if (frames[k].high < frames[k].energy * tilt) return false;
  }
  return true;
}

// Whether noiseMs of the unvoiced frames before the run (leaving out those
// that straddle its first) are noise, aspiration or frication: within
// noiseDropDb of the vowel's whole energy, with noiseTiltDb more in the high
// band than in the low.
bool noiseBeforeRun(const std::vector<Frame>& frames, const VoicedRun& run,
                    const BandEnergies& vowel, const RefineParameters& parameters) {
  const double audible = vowel.whole * fromDb(-parameters.noiseDropDb);
  std::size_t noisy = 0;
  for (std::size_t k = run.unvoicedFirst; k + STRADDLING_FRAMES < run.first; ++k) {
    const Frame& frame = frames[k];
    if (frame.whole >= audible && frame.high >= frame.energy * fromDb(parameters.noiseTiltDb))
      ++noisy;
  }
  return static_cast<double>(noisy) * FRAME_STEP_MS >= parameters.noiseMs;
}

// Whether the MFCC start may move. One in the unvoiced stretch before the
// run is early whatever the run holds. One in the run may move only if the
// run's head is as bright as the vowel, for a voiced consonant may begin the
// run (a word's first after a pause, a nasal or an approximant after /s/ or
// /t/), unless it lies at most nearMs in after noise, where a vowel's first
// periods can be duller than its middle. Then it moves at most nearMs into
// the run; or at most deepMs into it after noise, every frame from the run's
// head to the start as loud as the vowel.
bool startMayMove(const std::vector<Frame>& frames, const VoicedRun& run, std::ptrdiff_t start,
                  bool afterNoise, const BandEnergies& vowel, const RefineParameters& parameters) {
  const double rate = parameters.sampleRate;
  const std::ptrdiff_t runStart = frames[run.first].centre;
  // Before the unvoiced stretch the start lies in an earlier voiced sound,
  // the vowel before, say: the run after the stretch is nearer whatever it holds.
  if (start < unvoicedStart(frames, run)) return parameters.fromVowelBefore;
  if (start < runStart) return true;
  const bool near = start <= runStart + samplesOf(parameters.nearMs, rate);
  if (!(near && afterNoise) && !headIsAsBrightAsVowel(frames, run, vowel, parameters)) return false;
  if (near) return true;
  if (start > runStart + samplesOf(parameters.deepMs, rate)) return false;
  if (!afterNoise && !parameters.deepAfterSilence) return false;
  const double loudLow = vowel.low * fromDb(-parameters.bodyDropDb);
  const double loudHigh = vowel.high * fromDb(-parameters.bodyHighDropDb);
  for (std::size_t k = run.first + STRADDLING_FRAMES;
       k < frames.size() && frames[k].centre <= start; ++k) {
    const Frame& frame = frames[k];
    // The noise's tail can overlay the vowel's first periods, which then
    // look quieter below 1 kHz than they are: such a frame, brighter than
    // the vowel and not clearly periodic, tells nothing of the body.
    const bool underNoiseTail =
        frame.high >= vowel.high && frame.voicing < parameters.consonantCorrelation;
    if (underNoiseTail) continue;
    if (frame.energy < loudLow || frame.high < loudHigh) return false;
  }
  return true;
}

// Stage 4: the first sample from `from` on whose low-band energy over one
// period of the vowel (centred), and over each of the loudPeriods - 1
// periods after it, reaches `loud`; `fallback` when none before `until`
// does. Over a whole period the energy of a periodic sound is steady, so the
// crossing marks where the periods begin, not one pulse.
std::ptrdiff_t firstLoudSample(const Energy& energy, std::ptrdiff_t from, std::ptrdiff_t until,
                               std::ptrdiff_t period, double loud, std::ptrdiff_t fallback,
                               int loudPeriods) {
  const std::ptrdiff_t half = std::max<std::ptrdiff_t>(period / 2, 1);
  const auto loudFrom = [&](std::ptrdiff_t n) {
    for (int k = 0; k < loudPeriods; ++k) {
      const std::ptrdiff_t first = n - half + k * period;
      if (energy.mean(first, first + period) < loud) return false;
    }
    return true;
  };
  for (std::ptrdiff_t n = from; n < until; ++n) {
    if (loudFrom(n)) return n;
  }
  return fallback;
}

}  // namespace

RefineParameters recommendedRefinement() {
  RefineParameters parameters;
  parameters.silenceDropDb = 20.0;
  parameters.aperiodicCorrelation = 0.3;
  parameters.onsetDropDb = 9.0;
  parameters.onsetPeriods = 2;
  parameters.deepMs = 200.0;
  parameters.fromVowelBefore = true;
  parameters.deepAfterSilence = true;
  return parameters;
}

SampleSpan refineSpan(double startSec, double pointSec, const RefineParameters& parameters) {
  const double rate = parameters.sampleRate;
  const auto sample = [&](double seconds) {
    return static_cast<std::int64_t>(std::floor(seconds * rate));
  };
  return {sample(std::min(startSec, pointSec) - SPAN_BEFORE_MS / 1000.0),
          sample(std::max(startSec, pointSec) + SPAN_AFTER_MS / 1000.0) + 1};
}

double refineOnset(std::span<const float> samples, std::int64_t firstSampleIndex, double startSec,
                   double pointSec, const RefineParameters& parameters) {
  const double rate = parameters.sampleRate;
  const Bands bands(samples, lowBand(samples));
  const std::vector<Frame> frames = analyseFrames(samples, bands, parameters);
  if (frames.empty()) return startSec;

  const auto local = [&](double seconds) {
    return static_cast<std::ptrdiff_t>(std::llround(seconds * rate) - firstSampleIndex);
  };
  const std::ptrdiff_t point = local(pointSec);
  const std::ptrdiff_t start = local(startSec);
  const std::ptrdiff_t referenceHalf = samplesOf(REFERENCE_MS / 2, rate);
  const BandEnergies vowel = bands.mean(point - referenceHalf, point + referenceHalf);
  const double reference = vowel.low;
  if (!(reference > 0.0)) return startSec;

  const std::optional<VoicedRun> run = findVoicedRun(frames, point, reference, parameters);
  if (!run) return startSec;
  std::size_t pointFrame = run->first;
  while (pointFrame + 1 < frames.size() && frames[pointFrame + 1].centre <= point) ++pointFrame;
  const bool afterNoise = noiseBeforeRun(frames, *run, vowel, parameters);
  if (!startMayMove(frames, *run, start, afterNoise, vowel, parameters)) return startSec;

  const std::ptrdiff_t runStart = frames[run->first].centre;
  const std::ptrdiff_t from =
      std::max(runStart - samplesOf(parameters.onsetSearchMs, rate), unvoicedStart(frames, *run));
  const std::ptrdiff_t onset = firstLoudSample(
      bands.low(), from, std::max(point, from), frames[pointFrame].period,
      reference * fromDb(-parameters.onsetDropDb), runStart, parameters.onsetPeriods);
  return static_cast<double>(firstSampleIndex + onset) / rate;
}

}  // namespace vowelstart
