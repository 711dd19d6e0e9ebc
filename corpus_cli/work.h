// The first stage of a corpus run: what there is to measure (the
// recordings, each with its way to its rows) and the refusals that must come
// before any work.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "corpus/discover.h"
#include "corpus/points.h"
#include "corpus_cli/corpus_options.h"

namespace vowelstart {

struct Work {
  std::vector<corpus::Recording> recordings;     // TextGrid input
  std::optional<corpus::PointsFile> pointsFile;  // --points input
  std::vector<std::string> extraColumns;         // carried from the points file
  std::vector<std::string> notes;                // from the search for recordings
  std::size_t found = 0;                         // recordings found, in every shard

  std::size_t size() const {
    return pointsFile ? pointsFile->recordings.size() : recordings.size();
  }
  // Recording i's rows, their points chosen as the options say.
  corpus::RecordingRows rowsOf(std::size_t i, const corpus::PointChoice& choice) const;
};

// The recordings of the shard asked for. Throws Refused when the input
// cannot be used.
Work findWork(const CorpusOptions& options);

// Nothing the run writes may land on what it reads: throws Refused.
void refuseOverwrites(const CorpusOptions& options, const Work& work);

// Where the TextGrid copy of a TextGrid at `relative` goes.
std::string copyPath(const CorpusOptions& options, const std::string& relative);

}  // namespace vowelstart
