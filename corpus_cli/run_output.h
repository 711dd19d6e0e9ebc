// What a corpus run writes, behind one small interface: the table, the
// TextGrid copies and the report page each get ready (or refuse) before any
// work, take each recording's results on its worker, write them in the
// table's order, and finish once the work has ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corpus/points.h"
#include "corpus_cli/measure.h"
#include "samples/recording_samples.h"

namespace vowelstart {

// One recording's results, handed from its worker to the outputs.
struct RecordingResult {
  corpus::RecordingRows rows;
  std::vector<std::optional<MeasuredStart>> starts;  // per row, for the rows measured
  std::vector<std::string> problems;                 // output failures and warnings, one line each
  bool copyFailed = false;
  std::string cards;         // the rows' cards for the report
  RecordingSamples samples;  // what the report's pictures need, until the outputs take them
  bool inTable = false;  // --resume: rows the table holds already, measured again for the report
};

class RunOutput {
 public:
  virtual ~RunOutput() = default;
  // Before any work: throws Refused when the output cannot be written.
  virtual void prepare() {}
  // On the recording's worker: what can be made there.
  virtual void take(RecordingResult& /*result*/) {}
  // On the run's thread, recording by recording in the table's order; what
  // goes wrong is added to the result's problems.
  virtual void write(RecordingResult& /*result*/) {}
  // Once the work has ended, while termination signals are held back;
  // `whole` when every recording was written. Why it could not finish.
  virtual std::optional<std::string> finish(bool /*whole*/) { return std::nullopt; }
};

}  // namespace vowelstart
