/*
 * Writes the TextGrid copies and the report page as a run goes on. TextGridCopies does all its
 * work in write, one recording at a time. ReportPage checks its path in prepare, makes a
 * recording's cards in take, adds or stores them in write, and puts the file on disk in finish.
 * take changes only the result it is given; the page itself grows in write and finish, so take has
 * to come before write for each result.
 */
#include "corpus_cli/outputs.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "corpus/error.h"
#include "corpus/file_write.h"
#include "corpus/text.h"
#include "corpus/textgrid.h"
#include "corpus_cli/refused.h"
#include "corpus_cli/report.h"
#include "corpus_cli/work.h"

namespace vowelstart {

// Does nothing without --textgrids, without a grid, or for a result marked inTable. Rows without a
// start add no point to the tier.
void TextGridCopies::write(RecordingResult& result) {
  const corpus::RecordingRows& rows = result.rows;
  if (!options_.textgrids || !rows.grid || result.inTable) return;
  std::vector<corpus::LabelledPoint> points;
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    if (result.starts[i]) points.push_back({result.starts[i]->startSec, rows.rows[i].label});
  }
  const std::string path = copyPath(options_, rows.textgridRelative);
  try {
    // The tier goes into a copy, which leaves the grid held by the result as it was read.
    corpus::TextGrid copy = *rows.grid;
    const std::size_t merged = corpus::addPointTier(copy, std::move(points), options_.onsetTier);
    // Merged points are only a warning: copyFailed is set by the catch below alone.
    if (merged > 0)
      result.problems.push_back(
          "warning: " + path + ": " + std::to_string(merged) +
          (merged == 1 ? " onset fell on the time of another and shares its point"
                       : " onsets fell on the times of others and share their points"));
    // A folder that cannot be made is not reported here; it is left to the write that follows.
    std::error_code ignored;
    std::filesystem::create_directories(corpus::pathFromUtf8(path).parent_path(), ignored);
    corpus::writeTextGrid(path, copy);
  } catch (const corpus::CorpusError& error) {
    result.problems.push_back(error.what());
    result.copyFailed = true;
  }
}

ReportPage::ReportPage(std::string path, const Analysis& analysis, std::size_t limit)
    : path_(std::move(path)), analysis_(analysis), limit_(limit), page_(reportPageHead()) {}

void ReportPage::prepare() {
  const auto refuse = [&](const std::string& why) {
    return Refused{"cannot write the report to " + path_ + ": " + why, 1};
  };
  // A missing name is a fault of the command line and ends with status 2, the refusals below with
  // 1.
  if (path_.empty()) throw Refused{"--report needs a file name", 2};
  const std::filesystem::path page = corpus::pathFromUtf8(path_);
  const std::filesystem::path folder = page.parent_path();
  std::error_code error;
  // A bare file name has an empty parent, which stands for the current folder and needs no check.
  if (!folder.empty() && !std::filesystem::is_directory(folder, error))
    throw refuse("no folder " + corpus::utf8FromPath(folder));
  // Through a link, what it names.
  const std::filesystem::file_status status = std::filesystem::status(page, error);
  if (std::filesystem::is_directory(status)) throw refuse("it is a folder");
  // A file that does not exist yet passes, and so does a regular one, which finish will replace.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw refuse("it is not a regular file");
}

void ReportPage::take(RecordingResult& result) {
  result.cards = reportCards(result.rows, result.starts, analysis_, result.samples);
}

void ReportPage::write(RecordingResult& result) {
  if (limit_ == 0) {
    page_ += result.cards;
    return;
  }
  const std::vector<std::string_view> cards = splitCards(result.cards);
  const std::vector<corpus::VowelRow>& rows = result.rows.rows;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    // Stored as a string of its own, since the pieces from splitCards only point into
    // result.cards.
    cards_.emplace_back(cards[i]);
    // One card per row: a card without its row (never made) is kept first.
    doubts_.push_back(i < rows.size() && i < result.starts.size()
                          ? cardDoubt(rows[i], result.starts[i])
                          : CardDoubt{0, 0});
  }
}

std::optional<std::string> ReportPage::finish(bool whole) {
  if (!whole) return std::nullopt;
  try {
    std::size_t leftOut = 0;
    if (limit_ > 0) {
      // The kept indexes come in rising order, so the page stays in the order of the run. With 500
      // cards and a limit of 200, leftOut is 300.
      const std::vector<std::size_t> kept = mostDoubtful(doubts_, limit_);
      for (const std::size_t at : kept) page_ += cards_[at];
      leftOut = cards_.size() - kept.size();
    }
    page_ += reportPageTail(leftOut);
    corpus::writeFileAtomically(path_, page_);
  } catch (const corpus::CorpusError& error) {
    return error.what();
  }
  return std::nullopt;
}

}  // namespace vowelstart
