/*
 * Turns lists of fields into CSV text and CSV text back into records. csvRecord writes through
 * csvField; parseCsv reads in a single pass, its position and line number moving together. Each
 * turn of its inner loop takes one field, quoted or plain, checks it, and then goes on at a comma
 * or closes the record. A fault leaves as a CorpusError that starts with file and line, so no
 * partial list comes back.
 */
#include "corpus/csv.h"

#include "common/one_line.h"
#include "corpus/error.h"
#include "corpus/text.h"

namespace vowelstart::corpus {
namespace {

std::string location(const std::string& file, std::size_t line) {
  return escapeControlCharacters(file) + ":" + std::to_string(line);
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted(1, '"');
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

std::string csvRecord(const std::vector<std::string>& fields) {
  std::string record;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) record += ',';
    record += csvField(fields[i]);
  }
  record += "\r\n";
  return record;
}

std::vector<CsvRecord> parseCsv(std::string_view text, const std::string& fileName) {
  if (text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);
  std::vector<CsvRecord> records;
  std::size_t line = 1;
  std::size_t pos = 0;
  // Counts a line end at `pos` (CRLF as one) and moves past it.
  auto passLineEnd = [&] {
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
    ++pos;
    ++line;
  };
  while (pos < text.size()) {
    CsvRecord record{line, {}};
    if (isLineEnd(text[pos])) {  // an empty line
      passLineEnd();
      continue;
    }
    for (;;) {
      std::string field;
      if (pos < text.size() && text[pos] == '"') {
        // The line number moves on inside the quotes, so the line of the opening quote is kept for
        // the message about a missing closing one.
        const std::size_t startLine = line;
        ++pos;
        for (;;) {
          if (pos >= text.size()) {
            throw CorpusError(location(fileName, startLine) +
                              ": expected a closing quote for the field that starts on this "
                              "line, found the end of the file");
          }
          if (text[pos] == '"') {
            if (pos + 1 < text.size() && text[pos + 1] == '"') {
              field += '"';
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          // The CR of a CRLF is not counted but its LF is, so a CRLF inside quotes adds one line,
          // as a lone CR or LF does.
          if (text[pos] == '\n' ||
              (text[pos] == '\r' && (pos + 1 >= text.size() || text[pos + 1] != '\n'))) {
            ++line;
          }
          field += text[pos++];
        }
        if (pos < text.size() && text[pos] != ',' && !isLineEnd(text[pos])) {
          throw CorpusError(location(fileName, line) +
                            ": expected a comma or a line end after the closing quote of the "
                            "field " +
                            shortQuote(field) + " (a quote inside a field is written twice)");
        }
      } else {
        // A quote further inside a plain field is an ordinary character: a"b comes out as it
        // stands.
        const std::size_t end = text.find_first_of(",\r\n", pos);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        field.assign(text.substr(pos, stop - pos));
        pos = stop;
      }
      if (!isUtf8(field)) {
        throw CorpusError(location(fileName, line) +
                          ": the text is not UTF-8; save the file as UTF-8 text");
      }
      record.fields.push_back(std::move(field));
      // A comma promises one more field even at the end of the text: "a," gives "a" and an empty
      // field.
      if (pos < text.size() && text[pos] == ',') {
        ++pos;
        continue;
      }
      // The last record may end without a line end; passLineEnd reads text[pos] unchecked, so it
      // must not be called there.
      if (pos < text.size()) passLineEnd();
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace vowelstart::corpus
