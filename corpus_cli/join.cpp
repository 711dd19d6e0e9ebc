/*
 * Merges several CSV tables with one header into a single table sorted by its first column. All
 * the tables are read and checked in memory before any text is made, so a bad one throws and no
 * partial result is returned. The writing is left to writeTableOf, which is given the input paths
 * as well as the function that builds the text.
 */
#include "corpus_cli/join.h"

#include <algorithm>

#include "corpus/csv.h"
#include "corpus/discover.h"
#include "corpus/error.h"
#include "corpus/text.h"
#include "corpus_cli/refused.h"
#include "corpus_cli/table.h"

namespace vowelstart {

std::string joinTables(const std::vector<std::string>& paths) {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& path : paths) {
    std::vector<corpus::CsvRecord> records = corpus::parseCsv(corpus::readWholeFile(path), path);
    if (records.empty()) throw corpus::CorpusError(path + ": not a table: it is empty");
    if (records[0].fields.empty() || records[0].fields[0] != "wav")
      throw corpus::CorpusError(path + ":1: not a table of vowelstart-corpus: no wav column first");
    // The first table sets the header; one with a header alone adds no rows but must still match.
    if (header.empty()) header = records[0].fields;
    if (records[0].fields != header)
      throw corpus::CorpusError(path + ":1: its columns are not those of " + paths[0]);
    for (std::size_t r = 1; r < records.size(); ++r) {
      if (records[r].fields.size() != header.size())
        throw corpus::CorpusError(path + ":" + std::to_string(records[r].line) + ": this row has " +
                                  std::to_string(records[r].fields.size()) +
                                  " fields, the header " + std::to_string(header.size()));
      rows.push_back(std::move(records[r].fields));
    }
  }
  // Stable because rows with equal wav fields have no other order to sort by.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a[0] < b[0]; });
  std::string table = corpus::csvRecord(header);
  for (const auto& row : rows) table += corpus::csvRecord(row);
  return table;
}

std::optional<std::string> writeJoinedTable(const CorpusOptions& options, bool outputWasClosed) {
  return writeTableOf(options.paths, options.output, outputWasClosed,
                      [&] { return joinTables(options.paths); });
}

}  // namespace vowelstart
