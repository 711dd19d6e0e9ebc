#include "samples/report_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "common/sample_rate.h"
#include "tools/dsp/fft.h"

namespace vowelstart {
namespace {

using Picture = ReportPicture;

constexpr double kFullScale = 32768;
// A picture whose loudest bin lies below this (in dB of the 16-bit scale,
// about a sine of amplitude 1) is silence: drawn blank, not as amplified
// rounding noise.
constexpr double kQuietestTopDb = 40;
// The sound at 16 kHz: a windowed-sinc low-pass below its Nyquist frequency.
constexpr double kAudioCutoffHz = 7200;
constexpr int kAudioTaps = 16;  // on either side

// Praat's Gaussian window over `size` samples.
std::vector<double> gaussianWindow(std::size_t size) {
  std::vector<double> window(size);
  const double edge = std::exp(-12.0);
  for (std::size_t n = 0; n < size; ++n) {
    const double x = (static_cast<double>(n) + 0.5) / static_cast<double>(size) - 0.5;
    window[n] = (std::exp(-48.0 * x * x) - edge) / (1 - edge);
  }
  return window;
}

// The windowed, pre-emphasised samples of `column`'s analysis into `out`.
void windowedColumn(std::span<const float> stretch, int column, std::span<double> out) {
  static const std::vector<double> window = gaussianWindow(Picture::kWindowSamples);
  const double columnSamples =
      static_cast<double>(Picture::kSpanSamples) / Picture::kColumns;  // 88.2
  const auto centre = static_cast<std::int64_t>(
      std::lround(Picture::kMarginSamples + (column + 0.5) * columnSamples));
  const std::int64_t first = centre - static_cast<std::int64_t>(Picture::kWindowSamples / 2);
  std::fill(out.begin(), out.end(), 0.0);
  for (std::size_t n = 0; n < Picture::kWindowSamples; ++n) {
    const std::int64_t at = first + static_cast<std::int64_t>(n);
    if (at < 1 || at >= static_cast<std::int64_t>(stretch.size())) continue;
    const auto i = static_cast<std::size_t>(at);
    // Pre-emphasis (6 dB per octave), as Praat shows spectrograms: the
    // formants above the first would otherwise fade into the floor.
    const double emphasised = double{stretch[i]} - 0.97 * double{stretch[i - 1]};
    out[n] = emphasised * window[n];
  }
}

// Spectra of the stretch, kColumns of them, each centred on its 2 ms. Two
// columns share one complex FFT, one as its real part and one as its
// imaginary part: X[k] and conj(X[N - k]) sum to twice the first's spectrum
// and differ by 2i times the second's.
std::vector<std::uint8_t> spectrogramLevels(std::span<const float> stretch) {
  static_assert(Picture::kColumns % 2 == 0);
  dsp::ComplexFft fft(Picture::kFftSize);
  std::vector<double> re(Picture::kFftSize);
  std::vector<double> im(Picture::kFftSize);
  std::vector<double> power(static_cast<std::size_t>(Picture::kColumns * Picture::kRows));
  double top = 0;
  for (int column = 0; column < Picture::kColumns; column += 2) {
    windowedColumn(stretch, column, re);
    windowedColumn(stretch, column + 1, im);
    fft.transform(re, im, Picture::kWindowSamples);
    for (int row = 0; row < Picture::kRows; ++row) {
      const auto k = static_cast<std::size_t>(row);
      const std::size_t mirror = (Picture::kFftSize - k) % Picture::kFftSize;
      const double firstRe = re[k] + re[mirror];
      const double firstIm = im[k] - im[mirror];
      const double secondRe = im[k] + im[mirror];
      const double secondIm = re[mirror] - re[k];
      const auto at = static_cast<std::size_t>(column * Picture::kRows + row);
      power[at] = (firstRe * firstRe + firstIm * firstIm) / 4;
      power[at + Picture::kRows] = (secondRe * secondRe + secondIm * secondIm) / 4;
      top = std::max({top, power[at], power[at + Picture::kRows]});
    }
  }
  std::vector<std::uint8_t> levels(power.size(), 0);
  const double topDb = 10 * std::log10(top + 1e-30);
  if (topDb < kQuietestTopDb) return levels;
  // Only powers within the dynamic range need a logarithm.
  const double floor = top * std::pow(10.0, -Picture::kDynamicRangeDb / 10);
  std::transform(power.begin(), power.end(), levels.begin(), [&](double value) {
    return value <= floor ? std::uint8_t{0} : levelOfDb(10 * std::log10(value), topDb);
  });
  return levels;
}

double sinc(double x) {
  if (x == 0) return 1;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

// 44100 / 16000 = 441 / 160: output sample n lies at input position
// n * 441 / 160, so the filter's taps repeat every 160 outputs. Each phase's
// taps are made once for the whole run.
constexpr std::int64_t kAudioPhases = 160;
constexpr std::int64_t kInputPerPhases = 441;
static_assert(kInputPerPhases * Picture::kAudioRate == kAudioPhases * SAMPLE_RATE);

// The taps of phase p, for inputs centre - kAudioTaps + 1 .. centre + kAudioTaps.
std::vector<double> audioTaps() {
  const double cutoff = kAudioCutoffHz / SAMPLE_RATE;  // cycles per input sample
  std::vector<double> taps(static_cast<std::size_t>(kAudioPhases * 2 * kAudioTaps));
  for (std::int64_t phase = 0; phase < kAudioPhases; ++phase) {
    const double fraction =
        static_cast<double>(phase * kInputPerPhases % kAudioPhases) / kAudioPhases;
    for (int k = -kAudioTaps + 1; k <= kAudioTaps; ++k) {
      const double t = fraction - k;
      // Hann-windowed sinc.
      const double taper = 0.5 + 0.5 * std::cos(std::numbers::pi * t / kAudioTaps);
      taps[static_cast<std::size_t>(phase * 2 * kAudioTaps + k + kAudioTaps - 1)] =
          2 * cutoff * sinc(2 * cutoff * t) * taper;
    }
  }
  return taps;
}

// The shown part of the stretch at kAudioRate.
std::vector<std::int16_t> soundOf(std::span<const float> stretch) {
  static const std::vector<double> taps = audioTaps();
  std::vector<std::int16_t> sound(Picture::kAudioSamples);
  for (std::size_t n = 0; n < sound.size(); ++n) {
    const auto output = static_cast<std::int64_t>(n);
    const std::int64_t centre = Picture::kMarginSamples + output * kInputPerPhases / kAudioPhases;
    const double* phaseTaps =
        taps.data() + static_cast<std::size_t>(output % kAudioPhases * 2 * kAudioTaps);
    double sum = 0;
    for (int k = -kAudioTaps + 1; k <= kAudioTaps; ++k) {
      const std::int64_t at = centre + k;
      if (at < 0 || at >= static_cast<std::int64_t>(stretch.size())) continue;
      sum += double{stretch[static_cast<std::size_t>(at)]} * phaseTaps[k + kAudioTaps - 1];
    }
    sound[n] = static_cast<std::int16_t>(std::lround(std::clamp(sum, -kFullScale, kFullScale - 1)));
  }
  return sound;
}

// IMA ADPCM's steps and how a code moves along them.
constexpr int kAdpcmSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kAdpcmIndexMoves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The decoder's state, which the encoder keeps in step with.
struct Adpcm {
  int predicted = 0;
  int index = 0;

  // The sample that `code` decodes to, the state moved on.
  int decode(unsigned code) {
    const int step = kAdpcmSteps[index];
    int difference = step >> 3;
    if (code & 4) difference += step;
    if (code & 2) difference += step >> 1;
    if (code & 1) difference += step >> 2;
    predicted = std::clamp(predicted + (code & 8 ? -difference : difference), -32768, 32767);
    index = std::clamp(index + kAdpcmIndexMoves[code & 7], 0, 88);
    return predicted;
  }

  unsigned encode(int sample) {
    int difference = sample - predicted;
    unsigned code = 0;
    if (difference < 0) {
      code = 8;
      difference = -difference;
    }
    int step = kAdpcmSteps[index];
    for (unsigned bit = 4; bit > 0; bit >>= 1) {
      if (difference >= step) {
        code |= bit;
        difference -= step;
      }
      step >>= 1;
    }
    decode(code);
    return code;
  }
};

}  // namespace

std::uint8_t greyOfLevel(std::uint8_t level) {
  return static_cast<std::uint8_t>((level * (kGreys - 1) + 127) / 255);
}

std::vector<std::uint8_t> packedGreys(std::span<const std::uint8_t> levels) {
  std::vector<std::uint8_t> codes;
  for (std::size_t i = 0; i < levels.size();) {
    const std::uint8_t grey = greyOfLevel(levels[i]);
    if (grey != 0) {
      codes.push_back(grey);
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (run < kGreys && i + run < levels.size() && greyOfLevel(levels[i + run]) == 0) ++run;
    codes.push_back(0);
    codes.push_back(static_cast<std::uint8_t>(run - 1));
    i += run;
  }
  std::vector<std::uint8_t> packed((codes.size() + 1) / 2, 0);
  for (std::size_t i = 0; i < codes.size(); ++i)
    packed[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? codes[i] << 4 : codes[i]);
  return packed;
}

std::vector<std::uint8_t> unpackedGreys(std::span<const std::uint8_t> packed, std::size_t count) {
  std::vector<std::uint8_t> greys;
  greys.reserve(count);
  std::size_t at = 0;
  const auto next = [&] {
    if (at / 2 >= packed.size()) throw std::invalid_argument("the packed greys end early");
    const std::uint8_t byte = packed[at / 2];
    return static_cast<std::uint8_t>(at++ % 2 == 0 ? byte >> 4 : byte & 15);
  };
  while (greys.size() < count) {
    const std::uint8_t code = next();
    if (code != 0) {
      greys.push_back(code);
      continue;
    }
    const std::size_t run = std::min<std::size_t>(next() + 1u, count - greys.size());
    greys.insert(greys.end(), run, 0);
  }
  return greys;
}

std::vector<std::uint8_t> adpcmOf(std::span<const std::int16_t> samples) {
  Adpcm state;
  std::vector<std::uint8_t> codes((samples.size() + 1) / 2, 0);
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const unsigned code = state.encode(samples[n]);
    codes[n / 2] |= static_cast<std::uint8_t>(n % 2 == 0 ? code << 4 : code);
  }
  return codes;
}

std::vector<std::int16_t> samplesOfAdpcm(std::span<const std::uint8_t> codes, std::size_t count) {
  Adpcm state;
  std::vector<std::int16_t> samples(std::min(count, codes.size() * 2));
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const unsigned byte = codes[n / 2];
    samples[n] = static_cast<std::int16_t>(state.decode(n % 2 == 0 ? byte >> 4 : byte & 15));
  }
  return samples;
}

double reportRowHz(int row) {
  return row * static_cast<double>(SAMPLE_RATE) / static_cast<double>(Picture::kFftSize);
}

std::uint8_t levelOfDb(double db, double topDb) {
  const double level = (db - (topDb - Picture::kDynamicRangeDb)) * 255 / Picture::kDynamicRangeDb;
  return static_cast<std::uint8_t>(std::lround(std::clamp(level, 0.0, 255.0)));
}

double dbOfLevel(std::uint8_t level, double topDb) {
  return topDb - Picture::kDynamicRangeDb + level * Picture::kDynamicRangeDb / 255;
}

ReportPicture reportPictureOf(std::span<const float> stretch) {
  ReportPicture picture;
  picture.levels = spectrogramLevels(stretch);
  picture.sound = soundOf(stretch);
  return picture;
}

double pictureFirstSec(double onsetSec) { return onsetSec - Picture::kSpanSec / 2; }

SampleRange reportPictureSamples(double firstSec) {
  const auto first =
      static_cast<std::int64_t>(std::lround(firstSec * SAMPLE_RATE)) - Picture::kMarginSamples;
  return {first, first + Picture::kSpanSamples + 2 * Picture::kMarginSamples};
}

ReportPicture reportPicture(const RecordingSamples& samples, double firstSec) {
  const SampleRange range = reportPictureSamples(firstSec);
  return reportPictureOf(
      samples.stretch(range.first, static_cast<std::size_t>(range.end - range.first)));
}

ReportPicture reportPicture(const std::string& wavFile, double firstSec, int channel) {
  return reportPicture(RecordingSamples(wavFile, channel, {reportPictureSamples(firstSec)}),
                       firstSec);
}

}  // namespace vowelstart
