// Joining the tables of shards (--shard K/N) into the whole run's table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corpus_cli/corpus_options.h"

namespace vowelstart {

// The tables' rows in the whole run's order: a run's rows come sorted by
// recording (the wav column), each recording's rows together and in one
// shard, so the joined table is the rows of all of them sorted by wav, each
// recording's rows kept in their order. Every table must have the same
// header. Throws corpus::CorpusError naming a table that cannot be read or
// does not match.
std::string joinTables(const std::vector<std::string>& paths);

// --join: the shards' tables as one, written as a run writes its table (to
// -o's file or standard output). Throws Refused when the tables cannot be
// read or the output would write over one; the line of a failed write.
std::optional<std::string> writeJoinedTable(const CorpusOptions& options, bool outputWasClosed);

}  // namespace vowelstart
