#include "features/report_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/sample_rate.h"
#include "features/report_samples.h"
#include "tools/dsp/fft.h"

namespace vowelstart {
namespace {

using Picture = ReportPicture;

constexpr double kMuLaw = 255;
constexpr double kFullScale = 32768;
// A picture whose loudest bin lies below this (in dB of the 16-bit scale,
// about a sine of amplitude 1) is silence: drawn blank, not as amplified
// rounding noise.
constexpr double kQuietestTopDb = 40;
// The sound at 16 kHz: a windowed-sinc low-pass below its Nyquist frequency.
constexpr double kAudioCutoffHz = 7200;
constexpr int kAudioTaps = 32;  // on either side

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

// Spectra of the stretch, kColumns of them, each centred on its 2 ms.
std::vector<std::uint8_t> spectrogramLevels(std::span<const float> stretch) {
  const std::vector<double> window = gaussianWindow(Picture::kWindowSamples);
  dsp::ComplexFft fft(Picture::kFftSize);
  std::vector<double> re(Picture::kFftSize);
  std::vector<double> im(Picture::kFftSize);
  std::vector<double> db(static_cast<std::size_t>(Picture::kColumns * Picture::kRows));
  const double columnSamples =
      static_cast<double>(Picture::kSpanSamples) / Picture::kColumns;  // 88.2
  double top = -1e300;
  for (int column = 0; column < Picture::kColumns; ++column) {
    const auto centre = static_cast<std::int64_t>(
        std::lround(Picture::kMarginSamples + (column + 0.5) * columnSamples));
    const std::int64_t first = centre - static_cast<std::int64_t>(Picture::kWindowSamples / 2);
    std::fill(re.begin(), re.end(), 0.0);
    std::fill(im.begin(), im.end(), 0.0);
    for (std::size_t n = 0; n < Picture::kWindowSamples; ++n) {
      const std::int64_t at = first + static_cast<std::int64_t>(n);
      if (at < 1 || at >= static_cast<std::int64_t>(stretch.size())) continue;
      const auto i = static_cast<std::size_t>(at);
      // Pre-emphasis (6 dB per octave), as Praat shows spectrograms: the
      // formants above the first would otherwise fade into the floor.
      const double emphasised = double{stretch[i]} - 0.97 * double{stretch[i - 1]};
      re[n] = emphasised * window[n];
    }
    fft.transform(re, im, Picture::kWindowSamples);
    for (int row = 0; row < Picture::kRows; ++row) {
      const auto bin = static_cast<std::size_t>(row);
      const double power = re[bin] * re[bin] + im[bin] * im[bin];
      const double value = 10 * std::log10(power + 1e-30);
      db[static_cast<std::size_t>(column * Picture::kRows + row)] = value;
      top = std::max(top, value);
    }
  }
  std::vector<std::uint8_t> levels(db.size(), 0);
  if (top < kQuietestTopDb) return levels;
  std::transform(db.begin(), db.end(), levels.begin(),
                 [top](double value) { return levelOfDb(value, top); });
  return levels;
}

double sinc(double x) {
  if (x == 0) return 1;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

// The shown part of the stretch at kAudioRate, as μ-law bytes.
std::vector<std::uint8_t> audioOf(std::span<const float> stretch) {
  const double step = static_cast<double>(SAMPLE_RATE) / Picture::kAudioRate;
  const double cutoff = kAudioCutoffHz / SAMPLE_RATE;  // cycles per input sample
  std::vector<std::uint8_t> audio(Picture::kAudioSamples);
  for (std::size_t n = 0; n < audio.size(); ++n) {
    const double position = Picture::kMarginSamples + static_cast<double>(n) * step;
    const auto centre = static_cast<std::int64_t>(std::floor(position));
    double sum = 0;
    for (std::int64_t k = centre - kAudioTaps + 1; k <= centre + kAudioTaps; ++k) {
      if (k < 0 || k >= static_cast<std::int64_t>(stretch.size())) continue;
      const double t = position - static_cast<double>(k);
      // Hann-windowed sinc.
      const double taper = 0.5 + 0.5 * std::cos(std::numbers::pi * t / kAudioTaps);
      sum +=
          double{stretch[static_cast<std::size_t>(k)]} * 2 * cutoff * sinc(2 * cutoff * t) * taper;
    }
    audio[n] = muLawOf(static_cast<float>(sum));
  }
  return audio;
}

}  // namespace

double reportRowHz(int row) {
  return row * static_cast<double>(SAMPLE_RATE) / static_cast<double>(Picture::kFftSize);
}

std::uint8_t muLawOf(float sample) {
  const double x = std::clamp(double{sample} / kFullScale, -1.0, 1.0);
  const double y = std::log1p(kMuLaw * std::fabs(x)) / std::log1p(kMuLaw);  // 0 .. 1
  const double step = std::round(y * 127);
  // Zero has one byte, 0: 128 (a negative zero) is never written.
  return static_cast<std::uint8_t>(x < 0 && step > 0 ? 128 + step : step);
}

float sampleOfMuLaw(std::uint8_t level) {
  const bool negative = level >= 128;
  const double y = (negative ? level - 128 : level) / 127.0;
  const double x = (std::pow(1 + kMuLaw, y) - 1) / kMuLaw;
  return static_cast<float>((negative ? -x : x) * kFullScale);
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
  picture.audio = audioOf(stretch);
  return picture;
}

ReportPicture reportPicture(const std::string& wavFile, double firstSec) {
  const std::size_t length = Picture::kSpanSamples + 2 * Picture::kMarginSamples;
  const auto first =
      static_cast<std::int64_t>(std::lround(firstSec * SAMPLE_RATE)) - Picture::kMarginSamples;
  // Before the recording's start, and past its end, is silence.
  std::vector<float> stretch(length, 0.0f);
  const std::int64_t from = std::max<std::int64_t>(first, 0);
  const auto skipped = static_cast<std::size_t>(from - first);
  if (skipped < length) {
    const std::vector<float> samples = readReportSamples(wavFile, from, length - skipped);
    std::copy(samples.begin(), samples.end(),
              stretch.begin() + static_cast<std::ptrdiff_t>(skipped));
  }
  return reportPictureOf(stretch);
}

}  // namespace vowelstart
