// The outputs a corpus run writes beside its table: the TextGrid copies
// with a tier of the onsets (--textgrids) and the report page (--report).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "corpus_cli/corpus_options.h"
#include "corpus_cli/report.h"
#include "corpus_cli/run_output.h"

namespace vowelstart {

// A copy of each recording's TextGrid with the onsets as a point tier, each
// labelled with its vowel's label, written as the recording's rows reach the
// table: an interrupted run leaves copies of the recordings in its table and
// of no others.
class TextGridCopies : public RunOutput {
 public:
  explicit TextGridCopies(const CorpusOptions& options) : options_(options) {}
  void write(RecordingResult& result) override;

 private:
  const CorpusOptions& options_;
};

// The page of every row's card, written whole at the end of a whole run,
// never half a page, nor one of part of a run.
class ReportPage : public RunOutput {
 public:
  // `limit`: only the most doubtful cards (--report-limit); 0: all.
  ReportPage(std::string path, const Analysis& analysis, std::size_t limit = 0);
  // The page is written at the end: a folder that is not there is told
  // before the work, not after it.
  void prepare() override;
  void take(RecordingResult& result) override;
  void write(RecordingResult& result) override;
  std::optional<std::string> finish(bool whole) override;

 private:
  std::string path_;
  const Analysis& analysis_;
  std::size_t limit_;
  std::string page_;  // the head and the cards of the recordings written so far
  // With a limit: every card and its doubt, until the end picks.
  std::vector<std::string> cards_;
  std::vector<CardDoubt> doubts_;
};

}  // namespace vowelstart
