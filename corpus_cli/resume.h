// --resume: how far the table of an earlier, interrupted run of the same
// work got, so that the run goes on after it and writes the table an
// uninterrupted run writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corpus/points.h"
#include "corpus_cli/corpus_options.h"
#include "corpus_cli/work.h"

namespace vowelstart {

struct Resumption {
  // The first recordings of the work whose rows the table holds whole, with
  // the statuses and onsets it gave them.
  std::vector<corpus::RecordingRows> done;
  // Where their rows end in the table; 0: the table is written anew.
  std::uintmax_t tableBytes = 0;
};

// Reads -o's table. A table that is not there, or cut inside its header,
// resumes nothing. Throws Refused for a table whose header is not this run's
// or that holds rows this run would not write.
Resumption findResumption(const CorpusOptions& options, const Work& work);

}  // namespace vowelstart
