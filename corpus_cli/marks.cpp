/*
 * Lays a CSV of marks on a table, matching rows by the exact text of their wav, item and onset
 * fields. The marks are read first into a map, then the table is walked once in its own order,
 * each row either gaining a mark column or being kept or left out by its mark. A mark that matched
 * no row fails the whole call, so the text is returned only when every entry of the map was used.
 */
#include "corpus_cli/marks.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "corpus/csv.h"
#include "corpus/discover.h"
#include "corpus/error.h"
#include "corpus/text.h"
#include "corpus_cli/refused.h"
#include "corpus_cli/table.h"

namespace vowelstart {
namespace {

using Key = std::tuple<std::string, std::string, std::string>;  // wav, item, onset

std::vector<corpus::CsvRecord> readCsv(const std::string& path, const char* what) {
  std::vector<corpus::CsvRecord> records = corpus::parseCsv(corpus::readWholeFile(path), path);
  // Callers read records[0] as the header, so there must be one.
  if (records.empty()) throw corpus::CorpusError(path + ": not " + what + ": it is empty");
  return records;
}

std::size_t column(const corpus::CsvRecord& header, const std::string& path, const char* name,
                   const char* what) {
  // Columns may stand in any order; the first of that name counts.
  const auto at = std::find(header.fields.begin(), header.fields.end(), name);
  if (at == header.fields.end())
    throw corpus::CorpusError(path + ":1: not " + what + ": no " + name + " column");
  return static_cast<std::size_t>(at - header.fields.begin());
}

}  // namespace

std::string markTable(const std::string& tablePath, const std::string& marksPath,
                      const std::vector<std::string>& drop) {
  const char* marksWhat = "a file of marks";
  const std::vector<corpus::CsvRecord> marks = readCsv(marksPath, marksWhat);
  const std::size_t markWav = column(marks[0], marksPath, "wav", marksWhat);
  const std::size_t markItem = column(marks[0], marksPath, "item", marksWhat);
  const std::size_t markOnset = column(marks[0], marksPath, "onset", marksWhat);
  const std::size_t markMark = column(marks[0], marksPath, "mark", marksWhat);
  struct Mark {
    std::string mark;
    std::size_t line;
    bool used = false;
  };
  std::map<Key, Mark> byRow;
  for (std::size_t r = 1; r < marks.size(); ++r) {
    const std::vector<std::string>& f = marks[r].fields;
    // The column positions come from the header, so a shorter row would be indexed past its end.
    if (f.size() != marks[0].fields.size())
      throw corpus::CorpusError(marksPath + ":" + std::to_string(marks[r].line) +
                                ": this row has " + std::to_string(f.size()) +
                                " fields, the header " + std::to_string(marks[0].fields.size()));
    // Of two lines with the same key the later one wins, with its line number. Onsets compare as
    // text: 0.5 and 0.50 are different keys.
    byRow[Key{f[markWav], f[markItem], f[markOnset]}] = Mark{f[markMark], marks[r].line};
  }

  const char* tableWhat = "a table of vowelstart-corpus";
  const std::vector<corpus::CsvRecord> table = readCsv(tablePath, tableWhat);
  const std::size_t wav = column(table[0], tablePath, "wav", tableWhat);
  const std::size_t item = column(table[0], tablePath, "item", tableWhat);
  const std::size_t onset = column(table[0], tablePath, "onset", tableWhat);
  std::vector<std::string> header = table[0].fields;
  if (drop.empty()) header.push_back("mark");
  std::string out = corpus::csvRecord(header);
  for (std::size_t r = 1; r < table.size(); ++r) {
    std::vector<std::string> fields = table[r].fields;
    if (fields.size() != table[0].fields.size())
      throw corpus::CorpusError(tablePath + ":" + std::to_string(table[r].line) +
                                ": this row has " + std::to_string(fields.size()) +
                                " fields, the header " + std::to_string(table[0].fields.size()));
    const auto found = byRow.find(Key{fields[wav], fields[item], fields[onset]});
    std::string mark;
    if (found != byRow.end()) {
      // Set before the drop test, so that a mark whose row is left out still counts as matched.
      found->second.used = true;
      mark = found->second.mark;
    }
    // With drop holding wrong and unsure, a row marked wrong is skipped, while one marked right is
    // written with its columns unchanged. Without drop, an unmarked row gets an empty mark field.
    if (drop.empty()) {
      fields.push_back(mark);
    } else if (std::find(drop.begin(), drop.end(), mark) != drop.end()) {
      continue;
    }
    out += corpus::csvRecord(fields);
  }
  // Goes in key order, so the mark named is the first by wav, item and onset, not by line.
  for (const auto& [key, mark] : byRow) {
    if (!mark.used)
      throw corpus::CorpusError(marksPath + ":" + std::to_string(mark.line) + ": no row of " +
                                tablePath + " has this wav, item and onset: marks of another run?");
  }
  return out;
}

std::optional<std::string> writeMarkedTable(const CorpusOptions& options, bool outputWasClosed) {
  // The run comes here only with --marks set and --join not, so options.marks holds a value.
  return writeTableOf({options.paths[0], *options.marks}, options.output, outputWasClosed,
                      [&] { return markTable(options.paths[0], *options.marks, options.drop); });
}

}  // namespace vowelstart
