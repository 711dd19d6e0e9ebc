/*
 * Turns rows into CSV records and writes them to a file or standard output. A TableWriter gets its
 * file in prepare, which starts a new table or cuts an old one for resuming, then appends records
 * and reports the outcome in finish. The first failure stays in error_, blocks every later write
 * and becomes finish's message, so callers may ignore what append returns. resumeAfter has an
 * effect only before prepare.
 */
#include "corpus_cli/table.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "corpus/csv.h"
#include "corpus/discover.h"
#include "corpus/error.h"
#include "corpus/number.h"
#include "corpus/text.h"
#include "corpus_cli/refused.h"

namespace vowelstart {
namespace {

// A missing value gives an empty field, which keeps it apart from a real 0.
std::string number(const std::optional<double>& value) {
  return value ? corpus::formatNumber(*value) : std::string();
}

const char* statusText(corpus::RowStatus status) {
  switch (status) {
    case corpus::RowStatus::Ok:
      return "ok";
    case corpus::RowStatus::Error:
      return "error";
    // A row still pending is written as "error", so the table never shows it as measured;
    // matchRows in resume.cpp accepts only the words "ok" and "error".
    case corpus::RowStatus::Pending:
      break;
  }
  return "error";
}

}  // namespace

std::string tableHeader(const std::vector<std::string>& extraColumns) {
  // This order must match tableFields and the column positions in resume.cpp, where onset, status
  // and message are 8, 9 and 10 counting from 0.
  std::vector<std::string> fields = {"wav", "textgrid", "tier",  "item",   "label",  "start",
                                     "end", "point",    "onset", "status", "message"};
  fields.insert(fields.end(), extraColumns.begin(), extraColumns.end());
  return corpus::csvRecord(fields);
}

std::vector<std::string> tableFields(const corpus::VowelRow& row) {
  // An item of 0 or less leaves its field empty, and the point's own text, when there is one, wins
  // over the formatted number.
  std::vector<std::string> fields = {
      row.wav,         row.textgrid,
      row.tier,        row.item > 0 ? std::to_string(row.item) : std::string(),
      row.label,       number(row.start),
      number(row.end), row.pointText.empty() ? number(row.point) : row.pointText,
      row.onset,       statusText(row.status),
      row.message};
  fields.insert(fields.end(), row.extra.begin(), row.extra.end());
  return fields;
}

std::string tableRecord(const corpus::VowelRow& row) { return corpus::csvRecord(tableFields(row)); }

TableWriter::TableWriter(std::optional<std::string> path, bool outputWasClosed,
                         std::vector<std::string> extraColumns)
    : path_(std::move(path)),
      name_(path_ ? *path_ : "standard output"),
      extraColumns_(std::move(extraColumns)) {
  if (!path_) {
    file_ = stdout;
    // Set in advance, this keeps append from ever writing to the closed stream and makes finish
    // report the failure.
    if (outputWasClosed) error_ = EBADF;
  }
}

TableWriter::~TableWriter() {
  // Standard output is not ours to close here, and after finish file_ is null, so nothing is
  // closed twice.
  if (owned_ && file_) std::fclose(file_);
}

void TableWriter::open() {
  // A second call must do nothing, since "wb" would empty the file again.
  if (!path_ || owned_) return;
  file_ = std::fopen(path_->c_str(), "wb");
  if (!file_) throw Refused{"cannot create " + name_ + ": " + std::strerror(errno), 1};
  owned_ = true;
}

void TableWriter::prepare() {
  if (resumeBytes_ == 0) {
    open();
    append(tableHeader(extraColumns_));
    return;
  }
  std::error_code error;
  // Cuts off what follows the kept rows, such as half a record: with 500 bytes kept of 530, the
  // last 30 go and appending starts at 500. The header lies in the kept part, so it is not written
  // again.
  std::filesystem::resize_file(corpus::pathFromUtf8(*path_), resumeBytes_, error);
  if (!error) file_ = std::fopen(path_->c_str(), "ab");
  if (error || !file_)
    throw Refused{"cannot go on with " + name_ + ": " +
                      (error ? error.message() : std::string(std::strerror(errno))),
                  1};
  owned_ = true;
}

void TableWriter::write(RecordingResult& result) {
  // The kept part of the file already holds these rows; appending them would double them.
  if (result.inTable) return;
  for (const corpus::VowelRow& row : result.rows.rows) append(tableRecord(row));
}

bool TableWriter::append(const std::string& text) {
  if (error_ == 0 && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
    error_ = errno != 0 ? errno : EIO;
  return error_ == 0;
}

std::optional<std::string> TableWriter::finish(bool /*whole*/) {
  if (file_) {
    if (error_ == 0 && std::fflush(file_) != 0) error_ = errno;
    if (error_ == 0 && std::ferror(file_)) error_ = EIO;
    // Closes even after an earlier error, but a failure here counts only when it is the first.
    if (std::fclose(file_) != 0 && error_ == 0) error_ = errno;
    file_ = nullptr;
  }
  if (error_ == 0) return std::nullopt;
  return "cannot write the table to " + name_ + ": " + std::strerror(error_);
}

std::optional<std::string> writeTableOf(const std::vector<std::string>& inputs,
                                        const std::optional<std::string>& output,
                                        bool outputWasClosed,
                                        const std::function<std::string()>& make) {
  std::string text;
  try {
    // The text is made, and the overwrite check passed, before the output is opened, because
    // opening empties an existing file.
    text = make();
  } catch (const corpus::CorpusError& error) {
    throw Refused{error.what(), 1};
  }
  if (output) {
    if (auto overwrite = corpus::findOverwrite(inputs, {*output})) throw Refused{*overwrite, 2};
  }
  TableWriter table(output, outputWasClosed);
  table.open();
  table.append(text);
  return table.finish(true);
}

}  // namespace vowelstart
