// The points to measure: from each recording's TextGrid (the vowels of an
// interval tier, or every point of a point tier) or from a --points CSV.
// Each becomes a row that the program fills with its onset, status and
// message; a fault found here (a TextGrid that cannot be read, a missing
// tier, a point that is not a number) makes an error row, and the rest go on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "corpus/discover.h"
#include "corpus/textgrid.h"
#include "corpus/vowels.h"

namespace vowelstart::corpus {

enum class RowStatus { Pending, Ok, Error };

struct VowelRow {
  std::string wav;       // as the table shows it
  std::string textgrid;  // the TextGrid it came from; empty for CSV input
  std::string tier;      // the tier's name (the one asked for, when none was found)
  std::size_t item = 0;  // the interval's or point's number as Praat counts it; 0: none
  std::string label;
  std::optional<double> start;  // the interval's bounds; none for a point
  std::optional<double> end;
  std::optional<double> point;     // the time to measure; none in an error row
  std::string pointText;           // the point as the CSV wrote it; empty for a TextGrid
  std::vector<std::string> extra;  // the CSV's other columns, as written
  std::size_t line = 0;            // in the TextGrid or CSV, for messages
  // Filled by the program (an error row comes with status and message set).
  std::string onset;
  RowStatus status = RowStatus::Pending;
  std::string message;
};

struct RecordingRows {
  std::string wav;               // the file to open (UTF-8)
  std::string textgrid;          // the TextGrid read; empty for CSV input
  std::string textgridRelative;  // where its copy goes under --textgrids DIR
  std::optional<TextGrid> grid;  // as read, for the copy; none when it was not read
  std::vector<VowelRow> rows;    // tiers in file order, items in time order
  bool tierFound = false;        // some tier had the name asked for
  // One line each: what the TextGrid reader repaired, and tiers with no
  // vowel to measure.
  std::vector<std::string> warnings;
};

// --tier's default. A TextGrid with no tier of this name is searched for
// one named as other aligners and tools name it: "Phones", "phone", "Phone"
// (any case, singular or plural, also "<speaker> - Phone").
inline constexpr char kDefaultTier[] = "phones";

struct PointChoice {
  // The tier: also every tier named "<anything> - NAME", each one on its own.
  std::string tier = kDefaultTier;
  bool pointTier = false;  // true: every point of a point tier (--point-tier)
  double at = 0.5;         // where in a vowel's interval, from 0 (start) to 1 (end)
  VowelSet vowels;
};

// Whether a tier named `tierName` is the one asked for: the same name, or
// "<anything> - name" as aligners name one speaker's tiers. White space at
// either end of either name is ignored.
bool tierMatches(const std::string& tierName, const std::string& wanted);

// Whether a tier is the default's in another spelling: "Phones", "phone",
// "spk1 - Phone".
bool isPhoneTier(const std::string& tierName);

// The rows of one recording: reads its TextGrid and picks the points. Never
// throws for a fault of the corpus: that becomes an error row.
RecordingRows rowsFromRecording(const Recording& recording, const PointChoice& choice);

// The same for a grid already read.
RecordingRows rowsFromTextGrid(const Recording& recording, TextGrid grid,
                               const PointChoice& choice);

struct PointsFile {
  std::vector<std::string> extraColumns;  // the header's other names, in order
  std::vector<RecordingRows> recordings;  // sorted by path; rows in the file's order
};

// A --points CSV (UTF-8): a header row holding the columns wav and point
// (in any case, in any place) and any others, which are carried. A wav path
// that is relative is taken from the CSV's folder. A point that is not a
// number makes an error row. Throws CorpusError, naming the file and line,
// for a file that cannot be read or parsed, a missing or repeated column, a
// row whose number of fields is not the header's, or an empty wav.
PointsFile readPointsFile(const std::string& path);
PointsFile parsePointsFile(std::string_view bytes, const std::string& path);

}  // namespace vowelstart::corpus
