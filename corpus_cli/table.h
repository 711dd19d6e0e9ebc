// The table of vowelstart-corpus: CSV (RFC 4180), one row per vowel, the
// columns wav, textgrid, tier, item, label, start, end, point, onset, status,
// message, then any columns a --points file carried; and its writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corpus/points.h"
#include "corpus_cli/run_output.h"

namespace vowelstart {

std::string tableHeader(const std::vector<std::string>& extraColumns);

// The row's fields, in the columns' order. Times as they read back to the
// same double; the onset as vowelstart prints it.
std::vector<std::string> tableFields(const corpus::VowelRow& row);

// The row's record: its fields, ended as RFC 4180 ends records.
std::string tableRecord(const corpus::VowelRow& row);

// The table's destination: standard output or -o FILE, every write checked.
class TableWriter : public RunOutput {
 public:
  // `path`: -o's file, or standard output, which the caller may have left
  // closed.
  TableWriter(std::optional<std::string> path, bool outputWasClosed,
              std::vector<std::string> extraColumns = {});
  ~TableWriter() override;
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Opens the file (throws Refused when it cannot be created) and writes the
  // header.
  void prepare() override;
  void write(RecordingResult& result) override;
  // Flushed and closed (once); the failure's line, if any.
  std::optional<std::string> finish(bool whole) override;

  // --resume: the table's first `bytes` kept, the rest written after them.
  void resumeAfter(std::uintmax_t bytes) { resumeBytes_ = bytes; }

  // Opens the file without writing a header: for text that holds its own.
  void open();
  // False once anything failed to reach the file.
  bool append(const std::string& text);
  bool failed() const { return error_ != 0; }

 private:
  std::optional<std::string> path_;
  std::string name_;
  std::vector<std::string> extraColumns_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  int error_ = 0;
  std::uintmax_t resumeBytes_ = 0;
};

// A table made of other files (--join, --marks), written as a run writes its
// table: `make` gives its text (a corpus::CorpusError it throws becomes a
// refusal), refused when `output` would write over one of `inputs`. The line
// of a failed write.
std::optional<std::string> writeTableOf(const std::vector<std::string>& inputs,
                                        const std::optional<std::string>& output,
                                        bool outputWasClosed,
                                        const std::function<std::string()>& make);

}  // namespace vowelstart
