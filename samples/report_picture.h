// What a report shows of one vowel: about 300 ms of the recording around its
// found onset, as a broadband spectrogram (0 to 5 kHz, levels of 8 bits) and
// as sound at 16 kHz to listen to and to draw the waveform from. Made from
// the samples the features read, with the tools' own FFT. And how a page
// stores them compactly: 16 greys with runs of blank, and 4-bit IMA ADPCM.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "samples/recording_samples.h"

namespace vowelstart {

struct ReportPicture {
  static constexpr double kSpanSec = 0.3;
  // The shown stretch, in samples at 44.1 kHz.
  static constexpr std::int64_t kSpanSamples = 13230;
  // Half the analysis window: what a column at either edge reads beyond the
  // stretch.
  static constexpr std::int64_t kMarginSamples = 220;
  // A Gaussian window of 441 samples (10 ms), whose effective length is
  // 5 ms, as in Praat's broadband spectrogram; padded to the FFT's size.
  static constexpr std::size_t kWindowSamples = 441;
  static constexpr std::size_t kFftSize = 512;
  static constexpr int kColumns = 150;  // one each 2 ms
  static constexpr int kRows = 59;      // bins of 44100/512 Hz, 0 to 4996 Hz
  static constexpr double kDynamicRangeDb = 50;
  static constexpr int kAudioRate = 16000;
  static constexpr std::size_t kAudioSamples = 4800;

  // kColumns × kRows levels, column by column, lowest frequency first: 255
  // is the loudest of the picture, 0 is kDynamicRangeDb below it or less.
  std::vector<std::uint8_t> levels;
  // The stretch at kAudioRate, on the 16-bit scale.
  std::vector<std::int16_t> sound;
};

// The bin frequency that row `row` of the spectrogram shows.
double reportRowHz(int row);

// The picture of a stretch of kSpanSamples + 2 * kMarginSamples samples (on
// the 16-bit scale), whose shown part starts kMarginSamples in.
ReportPicture reportPictureOf(std::span<const float> stretch);

// Where the picture of an onset starts: 150 ms before it.
double pictureFirstSec(double onsetSec);

// The samples the picture that starts at firstSec reads.
SampleRange reportPictureSamples(double firstSec);

// The picture of the 300 ms that start at firstSec (which may lie before the
// recording's start; what lies outside it is silence), from samples read
// ahead. Throws RunFailure when they were not read.
ReportPicture reportPicture(const RecordingSamples& samples, double firstSec);

// The same, reading wavFile's channel for it.
ReportPicture reportPicture(const std::string& wavFile, double firstSec, int channel = 1);

// The greys a page draws: a level to one of 16 (0 blank, 15 loudest), about
// 3.3 dB apart.
constexpr int kGreys = 16;
std::uint8_t greyOfLevel(std::uint8_t level);

// The greys of `levels` as 4-bit codes, two to a byte, the first in the high
// half: a code from 1 to 15 is that grey; 0 is a run of blank, of as many
// as the next code plus one (1 to 16). Blank is most of a picture's top.
std::vector<std::uint8_t> packedGreys(std::span<const std::uint8_t> levels);
// The `count` greys packed; throws std::invalid_argument when they end early.
std::vector<std::uint8_t> unpackedGreys(std::span<const std::uint8_t> packed, std::size_t count);

// 4-bit IMA ADPCM from a predictor and step index of 0, two samples to a
// byte, the first in the high half: a quarter of 16-bit samples' bytes.
std::vector<std::uint8_t> adpcmOf(std::span<const std::int16_t> samples);
std::vector<std::int16_t> samplesOfAdpcm(std::span<const std::uint8_t> codes, std::size_t count);

// A level of the picture from a power in dB, the picture's loudest at `topDb`,
// and back: within half a level's step (kDynamicRangeDb / 255) above the floor.
std::uint8_t levelOfDb(double db, double topDb);
double dbOfLevel(std::uint8_t level, double topDb);

}  // namespace vowelstart
