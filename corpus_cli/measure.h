// Measuring one recording's rows: its features (made in this process, or by
// the external chain when a tool folder is given), then the search for each
// row's point. Every fault becomes the row's error; nothing is thrown for a
// fault of the corpus.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/find_vowel_start.h"
#include "core/mfcc_frames.h"
#include "core/parameters.h"
#include "corpus/points.h"
#include "features/in_process.h"
#include "features/termination.h"

namespace vowelstart {

// One per worker: its features' tables and its search's scratch.
class Measurer {
 public:
  // Throws RunFailure when the features cannot be made with these
  // parameters at all (a frame length the tools refuse, say).
  Measurer(const FeatureParams& features, const SearchParams& search,
           std::optional<std::string> toolDir, const TerminationWatch* watch);

  // Fills every pending row of `recording` with its onset, the text
  // vowelstart prints for that point ("%f" of the start in seconds), or with
  // an error: the recording cannot be read, or the point lies outside it.
  // Gives each row's start in seconds, for the rows measured. Throws
  // Interrupted when the watch caught a termination signal.
  std::vector<std::optional<double>> measure(corpus::RecordingRows& recording);

 private:
  MFCCFrames makeFrames(const std::string& wavFile);
  std::optional<double> measureRow(const MFCCFrames& frames, corpus::VowelRow& row);

  FeatureParams features_;
  SearchParams search_;
  std::optional<std::string> toolDir_;
  const TerminationWatch* watch_;
  InProcessFeatures inProcess_;
  SearchScratch scratch_;
};

// The onset column's text for a start: as vowelstart prints it.
std::string onsetText(double startSec);

}  // namespace vowelstart
