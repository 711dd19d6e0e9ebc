// What a report shows of one vowel: about 300 ms of the recording around its
// found onset, as a broadband spectrogram (0 to 5 kHz, levels of 8 bits) and
// as sound at 16 kHz to listen to and to draw the waveform from. Made from
// the samples the features read, with the tools' own FFT.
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
  // The stretch at kAudioRate, in μ-law bytes (8 bits of a 16-bit scale).
  std::vector<std::uint8_t> audio;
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

// μ-law with μ = 255 on the 16-bit scale: the byte's level, and back.
std::uint8_t muLawOf(float sample);
float sampleOfMuLaw(std::uint8_t level);

// A level of the picture from a power in dB, the picture's loudest at `topDb`,
// and back: within half a level's step (kDynamicRangeDb / 255) above the floor.
std::uint8_t levelOfDb(double db, double topDb);
double dbOfLevel(std::uint8_t level, double topDb);

}  // namespace vowelstart
