// The last stage of a corpus run: what it counted, the lines on standard
// error that say it, and its exit status.
#pragma once

#include <cstddef>
#include <string>

#include "corpus/points.h"
#include "corpus_cli/run_output.h"

namespace vowelstart {

struct Totals {
  std::size_t recordings = 0;
  std::size_t vowels = 0;
  std::size_t failedVowels = 0;
  std::size_t failedRecordings = 0;
  // Recordings whose TextGrid gave no vowel to measure (it could not be
  // read, it lacks the tier, there is none): their error row is no vowel.
  std::size_t unmeasuredRecordings = 0;
  std::size_t failedCopies = 0;
  bool tierFound = false;
  bool reportFailed = false;

  // Counts a recording's results; gives how many of its rows failed.
  // `fromTextGrid`: its rows came from a TextGrid, where a row with no point
  // stands for the whole recording.
  std::size_t add(const RecordingResult& result, bool fromTextGrid);
};

// One line for a recording's failed rows: the first message, naming the
// recording when it does not already.
std::string errorLine(const corpus::RecordingRows& rows, std::size_t failed);

// "3 of 4 vowels measured, in 2 recordings; 1 failed, in 1 recording".
std::string summaryLine(const Totals& totals);

// 1 when nothing was measured, or a vowel, a recording, a TextGrid copy or
// the report was not done, else 0.
int exitStatus(const Totals& totals);

}  // namespace vowelstart
