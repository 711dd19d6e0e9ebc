// --marks: the marks exported from the report page (wav, item, onset, mark)
// laid on the table they were made from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corpus_cli/corpus_options.h"

namespace vowelstart {

// The table at `tablePath` with the marks of `marksPath`: without `drop`, a
// mark column appended (empty where none); with it, the same columns without
// the rows whose mark is one of `drop`. A mark matches the row with its
// wav, item and onset text. Throws corpus::CorpusError naming the file and
// line of a table or a marks file that cannot be read, or of a mark that
// matches no row (marks of another run).
std::string markTable(const std::string& tablePath, const std::string& marksPath,
                      const std::vector<std::string>& drop);

// --marks: that table written as a run writes its table (to -o's file or
// standard output). Throws Refused when the files cannot be read or the
// output would write over one; the line of a failed write.
std::optional<std::string> writeMarkedTable(const CorpusOptions& options, bool outputWasClosed);

}  // namespace vowelstart
