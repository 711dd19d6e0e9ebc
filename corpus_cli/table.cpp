#include "corpus_cli/table.h"

#include "corpus/csv.h"
#include "corpus/number.h"

namespace vowelstart {
namespace {

std::string number(const std::optional<double>& value) {
  return value ? corpus::formatNumber(*value) : std::string();
}

const char* statusText(corpus::RowStatus status) {
  switch (status) {
    case corpus::RowStatus::Ok:
      return "ok";
    case corpus::RowStatus::Error:
      return "error";
    case corpus::RowStatus::Pending:
      break;
  }
  return "error";
}

}  // namespace

std::string tableHeader(const std::vector<std::string>& extraColumns) {
  std::vector<std::string> fields = {"wav", "textgrid", "tier",  "item",   "label",  "start",
                                     "end", "point",    "onset", "status", "message"};
  fields.insert(fields.end(), extraColumns.begin(), extraColumns.end());
  return corpus::csvRecord(fields);
}

std::string tableRecord(const corpus::VowelRow& row) {
  std::vector<std::string> fields = {
      row.wav,         row.textgrid,
      row.tier,        row.item > 0 ? std::to_string(row.item) : std::string(),
      row.label,       number(row.start),
      number(row.end), row.pointText.empty() ? number(row.point) : row.pointText,
      row.onset,       statusText(row.status),
      row.message};
  fields.insert(fields.end(), row.extra.begin(), row.extra.end());
  return corpus::csvRecord(fields);
}

}  // namespace vowelstart
