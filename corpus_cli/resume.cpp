#include "corpus_cli/resume.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "corpus/csv.h"
#include "corpus/text.h"
#include "corpus_cli/refused.h"
#include "corpus_cli/table.h"

namespace vowelstart {
namespace {

// The columns that the points decide, before onset, status and message.
constexpr std::size_t kPointColumns = 8;
constexpr std::size_t kOnsetColumn = 8;
constexpr std::size_t kStatusColumn = 9;
constexpr std::size_t kMessageColumn = 10;

struct Record {
  std::vector<std::string> fields;
  std::size_t end = 0;  // just after its CRLF
};

// The record at `first`, as the table's writer writes records; nothing
// where the text holds no whole one (a run killed inside a write).
std::optional<Record> recordAt(std::string_view text, std::size_t first) {
  Record record;
  std::size_t i = first;
  for (;;) {
    std::string field;
    if (i < text.size() && text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] != '"') {
          field += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
        field += text[i++];
    }
    record.fields.push_back(std::move(field));
    if (i < text.size() && text[i] == ',') {
      ++i;
    } else if (text.substr(i, 2) == "\r\n") {
      record.end = i + 2;
      break;
    } else {
      return std::nullopt;
    }
  }
  // Our writer's bytes, and no other spelling of the same fields.
  if (corpus::csvRecord(record.fields) != text.substr(first, record.end - first))
    return std::nullopt;
  return record;
}

// How many of the recording's rows the table holds from `first` on, their
// results filled in, and where they end.
struct Match {
  std::size_t rows = 0;
  std::size_t end = 0;
};

Match matchRows(std::string_view text, std::size_t first, corpus::RecordingRows& rows) {
  Match match{0, first};
  for (corpus::VowelRow& row : rows.rows) {
    const std::optional<Record> record = recordAt(text, match.end);
    const std::vector<std::string> expected = tableFields(row);
    if (!record || record->fields.size() != expected.size() ||
        !std::equal(expected.begin(), expected.begin() + kPointColumns, record->fields.begin()))
      break;
    const std::string& status = record->fields[kStatusColumn];
    if (status != "ok" && status != "error") break;
    row.onset = record->fields[kOnsetColumn];
    row.status = status == "ok" ? corpus::RowStatus::Ok : corpus::RowStatus::Error;
    row.message = record->fields[kMessageColumn];
    ++match.rows;
    match.end = record->end;
  }
  return match;
}

std::string fileText(const std::string& path) {
  std::ifstream in(corpus::pathFromUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

Resumption findResumption(const CorpusOptions& options, const Work& work) {
  Resumption resumption;
  const std::string text = fileText(*options.output);
  const std::string header = tableHeader(work.extraColumns);
  if (!text.starts_with(header)) {
    if (header.starts_with(text)) return resumption;  // cut inside the header, or empty
    throw Refused{"--resume: " + *options.output + " is no table of this run: its columns differ",
                  2};
  }
  std::size_t at = header.size();
  bool foreign = false;  // a whole record that this run would not write
  for (std::size_t i = 0; i < work.size() && at < text.size(); ++i) {
    corpus::RecordingRows rows = work.rowsOf(i, options.choice);
    const Match match = matchRows(text, at, rows);
    // A recording cut short ends what the table holds; a whole record after
    // it that this run would not write is another table's.
    if (match.rows < rows.rows.size()) {
      foreign = recordAt(text, match.end).has_value();
      break;
    }
    resumption.done.push_back(std::move(rows));
    at = match.end;
  }
  if (foreign || (resumption.done.size() == work.size() && at < text.size()))
    throw Refused{"--resume: " + *options.output +
                      " holds rows that this run would not write: is it the table of another "
                      "corpus, or of other options?",
                  2};
  resumption.tableBytes = at;
  return resumption;
}

}  // namespace vowelstart
