// CSV as RFC 4180 has it: fields separated by commas, a field holding a
// comma, a quote or a line end quoted, its quotes doubled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vowelstart::corpus {

// `text` as one field, quoted only when it must be.
std::string csvField(std::string_view text);

// The fields joined by commas, ended by CRLF as RFC 4180 ends records.
std::string csvRecord(const std::vector<std::string>& fields);

struct CsvRecord {
  std::size_t line = 0;  // where the record starts
  std::vector<std::string> fields;
};

// Every record of a CSV text: UTF-8 with or without a byte-order mark,
// records ended by CRLF, LF or CR, quoted fields that may hold commas,
// doubled quotes and line ends (kept as written). Empty lines are skipped.
// Throws CorpusError naming `fileName` and the line for text that is not
// UTF-8, a quoted field with no closing quote, or text after a closing
// quote.
std::vector<CsvRecord> parseCsv(std::string_view bytes, const std::string& fileName);

}  // namespace vowelstart::corpus
