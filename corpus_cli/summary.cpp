/*
 * Adds each recording's rows to running totals, then builds the closing line and the exit status
 * from those totals alone. Totals::add must therefore have seen every recording before summaryLine
 * or exitStatus is called. It never touches reportFailed, which the caller has to set.
 */
#include "corpus_cli/summary.h"

namespace vowelstart {
namespace {

std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::size_t Totals::add(const RecordingResult& result, bool fromTextGrid) {
  const corpus::RecordingRows& rows = result.rows;
  std::size_t failed = 0;
  std::size_t wholeRecording = 0;
  for (const corpus::VowelRow& row : rows.rows) {
    // Tested before the status, so such a row counts as no vowel even when it is an error. Of
    // three rows, one of them without a point, vowels grows by 2.
    if (fromTextGrid && !row.point) {
      ++wholeRecording;
    } else if (row.status != corpus::RowStatus::Ok) {
      ++failed;
    }
  }
  ++recordings;
  vowels += rows.rows.size() - wholeRecording;
  failedVowels += failed;
  if (failed > 0) ++failedRecordings;
  if (wholeRecording > 0) ++unmeasuredRecordings;
  if (result.copyFailed) ++failedCopies;
  tierFound = tierFound || rows.tierFound;
  return failed + wholeRecording;
}

std::string errorLine(const corpus::RecordingRows& rows, std::size_t failed) {
  std::string first;
  for (const corpus::VowelRow& row : rows.rows) {
    if (row.status == corpus::RowStatus::Error) {
      first = row.message;
      break;
    }
  }
  // rfind from position 0 can match only at the start, so it is a prefix test. With "a.wav", the
  // message "a.wav: no tier" stays as it is and "no tier" becomes "a.wav: no tier".
  std::string line = first.rfind(rows.wav + ":", 0) == 0 || first.rfind(rows.textgrid + ":", 0) == 0
                         ? first
                         : rows.wav + ": " + first;
  if (failed > 1) line += " (and " + std::to_string(failed - 1) + " more rows)";
  return line;
}

std::string summaryLine(const Totals& totals) {
  // The unsigned difference cannot wrap: add counts as failed only rows that it also counts as
  // vowels.
  std::string summary = std::to_string(totals.vowels - totals.failedVowels) + " of " +
                        counted(totals.vowels, "vowel", "vowels") + " measured, in " +
                        counted(totals.recordings, "recording", "recordings");
  if (totals.failedVowels > 0)
    summary += "; " + std::to_string(totals.failedVowels) + " failed, in " +
               counted(totals.failedRecordings, "recording", "recordings");
  if (totals.unmeasuredRecordings > 0)
    summary += "; " + counted(totals.unmeasuredRecordings, "recording", "recordings") +
               " not measured at all";
  if (totals.failedCopies > 0)
    summary +=
        "; " + counted(totals.failedCopies, "TextGrid copy", "TextGrid copies") + " not written";
  if (totals.reportFailed) summary += "; the report not written";
  return summary;
}

int exitStatus(const Totals& totals) {
  // Also true when there were no vowels (0 == 0), so an empty run exits with 1.
  const bool nothingMeasured = totals.vowels == totals.failedVowels;
  return nothingMeasured || totals.failedVowels > 0 || totals.unmeasuredRecordings > 0 ||
                 totals.failedCopies > 0 || totals.reportFailed
             ? 1
             : 0;
}

}  // namespace vowelstart
