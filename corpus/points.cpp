/*
 * Turns a recording's TextGrid, or a CSV of points, into rows that carry a time to measure or an
 * error message. On the TextGrid path rowsFromRecording reads the file and hands the grid to
 * rowsFromTextGrid, which picks tiers by name, checks their kind and makes a row for each vowel
 * interval or point. On the CSV path parsePointsFile finds the columns in the header, then groups
 * the rows by normalized wav path. Faults in one recording's grid become error rows there, whereas
 * a malformed CSV structure throws CorpusError and yields no rows.
 */
#include "corpus/points.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "common/one_line.h"
#include "corpus/csv.h"
#include "corpus/error.h"
#include "corpus/number.h"
#include "corpus/text.h"

namespace vowelstart::corpus {
namespace {

// Changes A to Z and leaves other bytes alone, so UTF-8 sequences pass through whole and the
// result does not depend on the locale.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The row has no point, and its line stays 0 until the caller sets one.
VowelRow errorRow(const Recording& recording, const std::string& tier, std::string message) {
  VowelRow row;
  row.wav = recording.wav;
  row.textgrid = recording.textgrid;
  row.tier = tier;
  row.status = RowStatus::Error;
  row.message = std::move(message);
  return row;
}

std::string tierList(const TextGrid& grid) {
  if (grid.tiers.empty()) return "it has no tiers";
  std::string list = "its tiers:";
  for (const Tier& tier : grid.tiers) {
    list += ' ';
    list += shortQuote(tier.name, 40);
  }
  return list;
}

}  // namespace

bool tierMatches(const std::string& tierName, const std::string& wanted) {
  const std::string_view name = trimSpace(tierName);
  const std::string_view want = trimSpace(wanted);
  if (name == want) return true;
  const std::string suffix = " - " + std::string(want);
  // The name must be longer than the suffix, so something has to stand before the dash: "spk1 -
  // phones" matches "phones", and "spk1-phones" does not.
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool isPhoneTier(const std::string& tierName) {
  std::string_view name = trimSpace(tierName);
  // The last " - " counts, so "a - b - Phones" is judged by "Phones".
  if (const std::size_t dash = name.rfind(" - ");
      dash != std::string_view::npos && dash > 0 && dash + 3 < name.size())
    name.remove_prefix(dash + 3);
  const std::string lower = lowerAscii(name);
  return lower == "phones" || lower == "phone";
}

RecordingRows rowsFromRecording(const Recording& recording, const PointChoice& choice) {
  // A recording that came with a problem is not read; the problem becomes its single row, under
  // the tier name asked for.
  if (!recording.problem.empty()) {
    RecordingRows rows;
    rows.wav = recording.wav;
    rows.rows.push_back(errorRow(recording, choice.tier, recording.problem));
    return rows;
  }
  // Only CorpusError becomes a row; another exception, such as std::bad_alloc, goes on to the
  // caller.
  try {
    return rowsFromTextGrid(recording, readTextGrid(recording.textgrid), choice);
  } catch (const CorpusError& error) {
    RecordingRows rows;
    rows.wav = recording.wav;
    rows.textgrid = recording.textgrid;
    rows.textgridRelative = recording.textgridRelative;
    rows.rows.push_back(errorRow(recording, choice.tier, error.what()));
    return rows;
  }
}

RecordingRows rowsFromTextGrid(const Recording& recording, TextGrid grid,
                               const PointChoice& choice) {
  RecordingRows rows;
  rows.wav = recording.wav;
  rows.textgrid = recording.textgrid;
  rows.textgridRelative = recording.textgridRelative;
  rows.warnings = grid.warnings;
  const std::string file = escapeControlCharacters(recording.textgrid);
  const TierKind wantedKind = choice.pointTier ? TierKind::Point : TierKind::Interval;
  // The default's other spellings only where no tier is named exactly so,
  // lest one grid's two spellings be measured twice.
  const bool exactly = std::any_of(grid.tiers.begin(), grid.tiers.end(), [&](const Tier& tier) {
    return tierMatches(tier.name, choice.tier);
  });
  const bool otherSpellings = !exactly && choice.tier == kDefaultTier;
  for (const Tier& tier : grid.tiers) {
    // The choice between exact names and other spellings holds for the whole grid: with tiers
    // "phones" and "Phones", only the first is measured, and "Phones" is taken when it stands
    // alone and the default was asked for.
    if (!(exactly ? tierMatches(tier.name, choice.tier) : otherSpellings && isPhoneTier(tier.name)))
      continue;
    // Set before the kind is checked, so a tier of the right name but the wrong kind gives its own
    // error row and not also the one for a missing tier.
    rows.tierFound = true;
    const std::string where = file + ":" + std::to_string(tier.line) + ": tier " +
                              std::to_string(tier.number) + " " + shortQuote(tier.name);
    if (tier.kind != wantedKind) {
      rows.rows.push_back(errorRow(
          recording, tier.name,
          where + (choice.pointTier
                       ? " is an interval tier; --point-tier takes a point tier (TextTier), "
                         "--tier an interval tier"
                       : " is a point tier (TextTier); --tier takes an interval tier, "
                         "--point-tier a point tier")));
      rows.rows.back().line = tier.line;
      continue;
    }
    // Compared after the loops to see whether this tier added a row, since rows from earlier tiers
    // may already be there.
    const std::size_t before = rows.rows.size();
    auto row = [&](std::size_t number, std::size_t line, const std::string& label) {
      VowelRow vowel;
      vowel.wav = recording.wav;
      vowel.textgrid = recording.textgrid;
      vowel.tier = tier.name;
      vowel.item = number;
      vowel.label = label;
      vowel.line = line;
      return vowel;
    };
    if (tier.kind == TierKind::Interval) {
      for (const Interval& interval : tier.intervals) {
        // The row takes the interval's own number, so skipped intervals still count: if the third
        // interval is the first vowel, its item is 3.
        if (!choice.vowels.matches(interval.text)) continue;
        VowelRow vowel = row(interval.number, interval.line, interval.text);
        vowel.start = interval.xmin;
        vowel.end = interval.xmax;
        // The ends as given; between them, without the arithmetic's noise,
        // so that the table and messages show 0.465, not 0.46499999999999997.
        vowel.point =
            choice.at == 0.0 ? interval.xmin
            : choice.at == 1.0
                ? interval.xmax
                : withoutBinaryNoise(interval.xmin + choice.at * (interval.xmax - interval.xmin));
        rows.rows.push_back(std::move(vowel));
      }
    } else {
      // Each point gives a row whatever its mark; choice.vowels is not asked, and start and end
      // stay empty.
      for (const Point& point : tier.points) {
        VowelRow vowel = row(point.number, point.line, point.mark);
        vowel.point = point.time;
        rows.rows.push_back(std::move(vowel));
      }
    }
    if (rows.rows.size() == before) {
      rows.warnings.push_back(where + (tier.kind == TierKind::Interval
                                           ? " has no interval whose label is a vowel"
                                           : " has no points"));
    }
  }
  if (!rows.tierFound) {
    rows.rows.push_back(errorRow(recording, choice.tier,
                                 file + ": no tier named " + shortQuote(choice.tier) +
                                     " or \"... - " +
                                     escapeControlCharacters(std::string(trimSpace(choice.tier))) +
                                     "\"; " + tierList(grid) + "; name the one to measure with " +
                                     (choice.pointTier ? "--point-tier" : "--tier") + " NAME"));
  }
  // Moved last, because the loop and tierList above still read the tiers.
  rows.grid = std::move(grid);
  return rows;
}

PointsFile parsePointsFile(std::string_view bytes, const std::string& path) {
  const std::string file = escapeControlCharacters(path);
  const std::vector<CsvRecord> records = parseCsv(bytes, path);
  if (records.empty()) throw CorpusError(file + ":1: expected a header row with wav and point");
  const CsvRecord& header = records.front();
  std::optional<std::size_t> wavColumn;
  std::optional<std::size_t> pointColumn;
  PointsFile points;
  std::vector<std::size_t> extraColumns;
  for (std::size_t i = 0; i < header.fields.size(); ++i) {
    const std::string name = lowerAscii(trimSpace(header.fields[i]));
    // Points at the variable the name belongs to, so one test below finds a repeat of either
    // column; nullptr marks an extra column, whose name is kept as written, without the trimming
    // and lower case.
    std::optional<std::size_t>* column = name == "wav"     ? &wavColumn
                                         : name == "point" ? &pointColumn
                                                           : nullptr;
    if (column == nullptr) {
      extraColumns.push_back(i);
      points.extraColumns.push_back(header.fields[i]);
    } else if (column->has_value()) {
      throw CorpusError(file + ":" + std::to_string(header.line) + ": the column " +
                        shortQuote(name) + " is there twice");
    } else {
      *column = i;
    }
  }
  if (!wavColumn || !pointColumn) {
    throw CorpusError(
        file + ":" + std::to_string(header.line) +
        ": expected a header row naming the columns wav and point, found " +
        shortQuote(csvRecord(header.fields).substr(0, csvRecord(header.fields).size() - 2)));
  }
  const std::filesystem::path folder = pathFromUtf8(path).parent_path();
  // Rows grouped by the file they name, however it is spelled ("a.wav",
  // "./a.wav"), and in the order of the file within each.
  std::map<std::string, RecordingRows> byWav;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& record = records[r];
    const std::string where = file + ":" + std::to_string(record.line);
    // Equal counts make the column indexes taken from the header valid in this record.
    if (record.fields.size() != header.fields.size()) {
      const std::size_t fields = record.fields.size();
      throw CorpusError(where + ": this row has " + std::to_string(fields) +
                        (fields == 1 ? " field, the header " : " fields, the header ") +
                        std::to_string(header.fields.size()));
    }
    const std::string& wavText = record.fields[*wavColumn];
    if (trimSpace(wavText).empty()) throw CorpusError(where + ": the wav column is empty");
    // An absolute wav path replaces the folder when joined. With a CSV in "data", both "a.wav" and
    // "./x/../a.wav" become "data/a.wav" and share one entry.
    const std::filesystem::path wavPath =
        (folder / pathFromUtf8(trimSpace(wavText))).lexically_normal();
    RecordingRows& recording = byWav[utf8FromPath(wavPath)];
    recording.wav = utf8FromPath(wavPath);
    VowelRow row;
    // The path read, as for a recording found in a folder: the table's
    // order and a joined shard's place follow it.
    row.wav = recording.wav;
    row.line = record.line;
    for (const std::size_t column : extraColumns) row.extra.push_back(record.fields[column]);
    row.pointText = record.fields[*pointColumn];
    // Text that parseDecimal refuses leaves the point empty; pointText keeps what the CSV had, so
    // the row can still be shown as written.
    row.point = parseDecimal(trimSpace(row.pointText));
    if (!row.point) {
      row.status = RowStatus::Error;
      row.message = where + ": the point " + shortQuote(row.pointText) + " is not a number";
    }
    recording.rows.push_back(std::move(row));
  }
  // The map yields its keys in byte order, which sorts the recordings by path.
  for (auto& entry : byWav) points.recordings.push_back(std::move(entry.second));
  return points;
}

PointsFile readPointsFile(const std::string& path) {
  return parsePointsFile(readWholeFile(path), path);
}

}  // namespace vowelstart::corpus
