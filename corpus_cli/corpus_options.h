// vowelstart-corpus's command line:
//   vowelstart-corpus [options] PATH...
//   vowelstart-corpus [options] --points FILE
//   vowelstart-corpus [options] --textgrid TEXTGRID WAV
//   vowelstart-corpus --join [-o FILE] TABLE...
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "corpus/points.h"

namespace vowelstart {

// --shard K/N: the recordings, sorted by path, at positions (from 1)
// congruent to K modulo N.
struct Shard {
  unsigned index = 1;  // K, 1 .. count
  unsigned count = 1;  // N

  bool takes(std::size_t position) const { return position % count == index % count; }
};

enum class ProgressMode { automatic, on, off };

struct CorpusOptions {
  std::vector<std::string> paths;         // folders and WAV files
  std::optional<std::string> pointsFile;  // --points: the points from a CSV instead
  // --textgrid: the one WAV's TextGrid, wherever it is and whatever its name.
  std::optional<std::string> textgrid;
  std::string vowels = "arpabet,ipa";     // --vowels, as given
  corpus::PointChoice choice;             // --tier, --point-tier, --at, --vowels
  Analysis analysis;                      // -l, -p, -m, --channel, -t, -s1, -s2, -r, --recommended
  std::optional<std::string> toolDir;     // -d: the external chain's tools
  std::optional<std::string> output;      // -o: the table; standard output without it
  std::optional<std::string> textgrids;   // --textgrids: the copies' folder
  std::string onsetTier = "vowel onset";  // --onset-tier
  std::optional<std::string> report;      // --report: the page of every vowel's card
  std::size_t reportLimit = 0;            // --report-limit: the most doubtful cards only; 0: all
  unsigned jobs = 0;                      // -j; 0: every processor this process may use
  Shard shard;                            // --shard
  ProgressMode progress = ProgressMode::automatic;
  // --join: the paths are tables of shards, joined into the whole run's.
  bool join = false;
  // --count: only the number of recordings the run would measure, printed.
  bool count = false;
  // --resume: the run goes on from -o's table, left by an interrupted run.
  bool resume = false;
  // --marks: the report's exported marks laid on the one table given, as a
  // column, or (--drop) to leave out the rows with those marks.
  std::optional<std::string> marks;
  std::vector<std::string> drop;
};

struct ParsedCorpusOptions {
  CorpusOptions options;
  bool help = false;
  bool version = false;
  // Why the command line cannot be used; the run does nothing else.
  std::optional<std::string> problem;
};

// args[0] is the program name.
ParsedCorpusOptions parseCorpusOptions(const std::vector<std::string>& args);

void writeCorpusUsage(std::FILE* out, const std::string& programName);

}  // namespace vowelstart
