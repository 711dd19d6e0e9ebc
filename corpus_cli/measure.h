// Measuring one recording's rows: its features (made in this process, or by
// the external chain when a tool folder is given), then the search for each
// row's point. Every fault becomes the row's error; nothing is thrown for a
// fault of the corpus.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/find_vowel_start.h"
#include "core/mfcc_frames.h"
#include "corpus/points.h"
#include "in_process/in_process.h"
#include "process/termination.h"
#include "samples/recording_samples.h"

namespace vowelstart {

class Measurer;
class StartRefiner;

// Shares the parts of one long recording's work among the workers.
class PartsRunner {
 public:
  using Part = std::function<void(Measurer&)>;
  virtual ~PartsRunner() = default;
  virtual unsigned workers() const = 0;
  // Runs every part, with the caller's measurer and with those of workers
  // that are free, and returns when all have run; rethrows the first
  // exception a part threw.
  virtual void runAll(std::vector<Part> parts, Measurer& caller) = 0;
};

// A row's start in seconds, and where the search found it before -r moved it.
struct MeasuredStart {
  double startSec = 0;
  double foundSec = 0;
};

// One per worker: its features' tables and its search's scratch.
class Measurer {
 public:
  // Throws RunFailure when the features cannot be made with these
  // parameters at all (a frame length the tools refuse, say). With a
  // runner, a long recording's frames are made in parts, and many points
  // are searched in parts, by all the workers.
  Measurer(const Analysis& analysis, std::optional<std::string> toolDir,
           const TerminationWatch* watch, PartsRunner* runner = nullptr);

  // Fills every pending row of `recording` with its onset, the text
  // vowelstart prints for that point ("%f" of the start in seconds, with -r
  // refined as vowelstart -r refines it), or with an error: the recording
  // cannot be read, or the point lies outside it.
  // Gives each row's start, for the rows measured. With pictureSamples, the
  // samples the report's pictures of those starts need go there, kept from
  // the same pass as -r's (the features' own, where it can be). Throws
  // Interrupted when the watch caught a termination signal.
  std::vector<std::optional<MeasuredStart>> measure(corpus::RecordingRows& recording,
                                                    RecordingSamples* pictureSamples = nullptr);

 private:
  // With a collector, the samples read for the frames pass through it (when
  // they are read in one pass in this process).
  MFCCFrames makeFrames(const std::string& wavFile, SampleCollector* collector = nullptr);
  MFCCFrames makeFramesInParts(const std::string& wavFile, std::int64_t frameCount);
  RecordingSamples samplesFor(const std::string& wavFile, const std::vector<SampleRange>& needs,
                              SampleCollector& collector);
  // The row's start, refined when a refiner is given.
  std::optional<MeasuredStart> measureRow(const MFCCFrames& frames, corpus::VowelRow& row,
                                          const StartRefiner* refiner);

  Analysis analysis_;
  std::optional<std::string> toolDir_;
  const TerminationWatch* watch_;
  PartsRunner* runner_;
  InProcessFeatures inProcess_;
  SearchScratch scratch_;
};

// The onset column's text for a start: as vowelstart prints it.
std::string onsetText(double startSec);

}  // namespace vowelstart
