// Praat TextGrids: reading every text form Praat writes, and writing the
// long text form.
//
// Reading follows Praat's own reader: the data are the free-standing
// numbers, the "strings" and <exists>; every other word ("xmin", "=",
// "item [1]:") and every line from a '!' on is comment, so the long form,
// the short form and mixtures of them read alike. The bytes may be UTF-8
// with or without a byte-order mark, UTF-16 of either byte order with its
// mark, or (when they are not UTF-8) ISO Latin-1; lines may end in LF, CRLF
// or CR, and a label may hold line ends and doubled quotes. Like Praat, the
// reader sorts the intervals of a tier by start time and the points by
// time, drops an item whose start or time equals an earlier one's, and gives
// an interval tier with no intervals one empty interval; each of these
// leaves a warning. The binary and the chronological forms are refused by
// name. Stricter than Praat where it reads nonsense: a number must be wholly
// a number and a count wholly a count ("1,5", "1abc", "-" and a count of
// "1.5" are refused where Praat reads the first digits or takes the value
// as undefined), and <absent> tiers are refused (Praat crashes on them).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vowelstart::corpus {

enum class TierKind { Interval, Point };

struct Interval {
  double xmin = 0;
  double xmax = 0;
  std::string text;
  std::size_t number = 0;  // 1-based, as Praat counts it (after sorting)
  std::size_t line = 0;    // where its first value is; 0 for a repair
};

struct Point {
  double time = 0;
  std::string mark;
  std::size_t number = 0;
  std::size_t line = 0;
};

struct Tier {
  TierKind kind = TierKind::Interval;
  std::string name;
  double xmin = 0;
  double xmax = 0;
  std::size_t number = 0;           // 1-based
  std::size_t line = 0;             // where its class is
  std::vector<Interval> intervals;  // for an interval tier
  std::vector<Point> points;        // for a point tier
};

struct TextGrid {
  double xmin = 0;
  double xmax = 0;
  std::vector<Tier> tiers;
  // What was read differently from how it was written: items re-sorted,
  // dropped or added as Praat does. One line each, naming file and line.
  std::vector<std::string> warnings;
};

// Reads a TextGrid from its bytes. `fileName` is only for the messages.
// Throws CorpusError, whose one-line message names the file, the line and
// what was expected there.
TextGrid parseTextGrid(std::string_view bytes, const std::string& fileName);

// Reads the file at `path` (UTF-8); its messages name `path`.
TextGrid readTextGrid(const std::string& path);

// The long text form, as Praat writes it but in UTF-8 without a byte-order
// mark and with LF line ends; every time reads back as the same double.
std::string formatTextGrid(const TextGrid& grid);

struct LabelledPoint {
  double time = 0;
  std::string label;
};

// Appends a point tier spanning the grid holding `points` sorted by time.
// Points at an identical time become one point whose label joins theirs
// with " + " in their given order (Praat would keep only one of them); the
// result is how many points were merged away. Throws CorpusError for a time
// that is not finite.
std::size_t addPointTier(TextGrid& grid, std::vector<LabelledPoint> points,
                         const std::string& name = "vowel onset");

// formatTextGrid written to `path` completely or not at all (see
// writeFileAtomically).
void writeTextGrid(const std::string& path, const TextGrid& grid);

}  // namespace vowelstart::corpus
