/*
 * Checks how the time points to measure are gathered, from the tiers of a TextGrid or from a
 * points file. Grids are mostly built in memory and passed to rowsFromTextGrid() with a
 * PointChoice; one test goes through rowsFromRecording() and a file on disk. Rows are flattened to
 * one line of text each, so a single comparison covers tier, item, label, times and status. Faults
 * in a recording or a point are expected as error rows, while a points file with a broken layout
 * is refused by an exception.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus/error.h"
#include "corpus/number.h"
#include "corpus/points.h"
#include "files.h"

namespace vowelstart::corpus {
namespace {

using test_support::ScratchDir;
using test_support::writeFile;
using ::testing::ElementsAre;

struct TierNameCase {
  const char* name;
  std::string tier;
  bool matches;
};

class TierMatchTest : public ::testing::TestWithParam<TierNameCase> {};

TEST_P(TierMatchTest, TakesTheNameAndEachSpeakersTier) {
  EXPECT_EQ(tierMatches(GetParam().tier, "phones"), GetParam().matches);
}

// The name must be equal, case included, once the spaces and tabs around it are gone, or follow a
// speaker and " - ". " - phones" fails because nothing stands before the separator, "myphones"
// because there is no separator.
INSTANTIATE_TEST_SUITE_P(Names, TierMatchTest,
                         ::testing::Values(TierNameCase{"Same", "phones", true},
                                           TierNameCase{"Speaker", "spk1 - phones", true},
                                           TierNameCase{"SpacesAround", " phones\t", true},
                                           TierNameCase{"OtherCase", "Phones", false},
                                           TierNameCase{"NoSpeaker", " - phones", false},
                                           TierNameCase{"NoSeparator", "myphones", false},
                                           TierNameCase{"Longer", "phones2", false}),
                         [](const ::testing::TestParamInfo<TierNameCase>& info) {
                           return info.param.name;
                         });

// Its problem is empty, so it counts as paired. The tests hand over the grid themselves and use
// these paths for the text of the rows.
const Recording kRecording{"c/a.wav", "a.wav", "c/a.TextGrid", "a.TextGrid", ""};

// The words tier also holds the label AA1, so a choice of the wrong tier would show as an extra
// row. The second speaker has only "sil", which gives a tier that matches by name but has no
// vowel.
TextGrid speakersGrid() {
  TextGrid grid;
  grid.xmax = 3;
  // The last two numbers are the tier's number and its line in the file; messages quote them, as
  // in "c/a.TextGrid:4: tier 1".
  Tier words{TierKind::Interval, "words", 0, 3, 1, 4, {}, {}};
  words.intervals = {{0, 3, "AA1", 1, 9}};
  Tier one{TierKind::Interval, "spk1 - phones", 0, 3, 2, 20, {}, {}};
  // Each interval ends with its number in the tier and its line. Only items 2 and 4 carry vowels;
  // the empty label, "K" and "spn" must be left out.
  one.intervals = {{0, 0.5, "", 1, 25},
                   {0.5, 0.9, "AA1", 2, 29},
                   {0.9, 1.3, "K", 3, 33},
                   {1.3, 2, "\xc9\x91\xcb\x90", 4, 37},
                   {2, 3, "spn", 5, 41}};
  Tier two{TierKind::Interval, "spk2 - phones", 0, 3, 3, 50, {}, {}};
  two.intervals = {{0, 3, "sil", 1, 55}};
  Tier probe{TierKind::Point, "probe", 0, 3, 4, 70, {}, {}};
  probe.points = {{0.6, "x", 1, 76}, {2.5, "", 2, 79}};
  grid.tiers = {words, one, two, probe};
  return grid;
}

// A missing number is shown as "-", so that it cannot be mistaken for 0. The message appears only
// for an error; any other status reads as pending.
std::string describe(const VowelRow& row) {
  auto number = [](const std::optional<double>& value) {
    return value ? formatNumber(*value) : std::string("-");
  };
  return row.wav + "|" + row.textgrid + "|" + row.tier + "|" + std::to_string(row.item) + "|" +
         row.label + "|" + number(row.start) + "|" + number(row.end) + "|" + number(row.point) +
         "|" + (row.status == RowStatus::Error ? "error: " + row.message : "pending");
}

std::vector<std::string> describe(const RecordingRows& rows) {
  std::vector<std::string> all;
  for (const VowelRow& row : rows.rows) all.push_back(describe(row));
  return all;
}

// At a fraction of 0.25 the points are 0.5 + 0.25 x 0.4 = 0.6 and 1.3 + 0.25 x 0.7 = 1.475. Items
// are numbered over all intervals of the tier, not over the vowels, hence 2 and 4.
TEST(TextGridPoints, EachSpeakersVowelsAtTheirFraction) {
  PointChoice choice;
  choice.at = 0.25;
  const RecordingRows rows = rowsFromTextGrid(kRecording, speakersGrid(), choice);
  EXPECT_TRUE(rows.tierFound);
  EXPECT_THAT(describe(rows),
              ElementsAre("c/a.wav|c/a.TextGrid|spk1 - phones|2|AA1|0.5|0.9|" +
                              formatNumber(0.5 + 0.25 * (0.9 - 0.5)) + "|pending",
                          "c/a.wav|c/a.TextGrid|spk1 - phones|4|\xc9\x91\xcb\x90|1.3|2|" +
                              formatNumber(1.3 + 0.25 * (2 - 1.3)) + "|pending"));
  // A matching tier without vowels gives a warning and no row, and does not spoil the other
  // speaker's rows.
  EXPECT_THAT(rows.warnings,
              ElementsAre("c/a.TextGrid:50: tier 3 \"spk2 - phones\" has no interval whose label "
                          "is a vowel"));
  ASSERT_TRUE(rows.grid.has_value());
  // The whole grid is handed back, including the tiers that were not measured.
  EXPECT_EQ(rows.grid->tiers.size(), 4u);
}

// Vowel labels play no part here: "x" and even the empty label each give a row. A point has no
// extent, so start and end are missing.
TEST(TextGridPoints, EveryPointOfAPointTier) {
  PointChoice choice;
  choice.tier = "probe";
  choice.pointTier = true;
  EXPECT_THAT(describe(rowsFromTextGrid(kRecording, speakersGrid(), choice)),
              ElementsAre("c/a.wav|c/a.TextGrid|probe|1|x|-|-|0.6|pending",
                          "c/a.wav|c/a.TextGrid|probe|2||-|-|2.5|pending"));
}

struct RowFaultCase {
  const char* name;
  std::string tier;
  bool pointTier;
  std::string row;
};

class TextGridRowFaultTest : public ::testing::TestWithParam<RowFaultCase> {};

// The one row carries the tier name that was asked for and item 0, as no interval or point stands
// behind it.
TEST_P(TextGridRowFaultTest, GivesOneErrorRow) {
  PointChoice choice;
  choice.tier = GetParam().tier;
  choice.pointTier = GetParam().pointTier;
  EXPECT_THAT(describe(rowsFromTextGrid(kRecording, speakersGrid(), choice)),
              ElementsAre(GetParam().row));
}

// "phone" is given by name here, so it does not fall back on "spk1 - phones". A tier of the wrong
// kind is still found, which is why those messages can quote its line and number.
INSTANTIATE_TEST_SUITE_P(
    Faults, TextGridRowFaultTest,
    ::testing::Values(
        RowFaultCase{"MissingTier", "phone", false,
                     "c/a.wav|c/a.TextGrid|phone|0||-|-|-|error: c/a.TextGrid: no tier named "
                     "\"phone\" or \"... - phone\"; its tiers: \"words\" \"spk1 - phones\" "
                     "\"spk2 - phones\" \"probe\"; name the one to measure with --tier NAME"},
        RowFaultCase{"MissingPointTier", "marks", true,
                     "c/a.wav|c/a.TextGrid|marks|0||-|-|-|error: c/a.TextGrid: no tier named "
                     "\"marks\" or \"... - marks\"; its tiers: \"words\" \"spk1 - phones\" "
                     "\"spk2 - phones\" \"probe\"; name the one to measure with --point-tier "
                     "NAME"},
        RowFaultCase{"PointTierForIntervals", "probe", false,
                     "c/a.wav|c/a.TextGrid|probe|0||-|-|-|error: c/a.TextGrid:70: tier 4 "
                     "\"probe\" is a point tier (TextTier); --tier takes an interval tier, "
                     "--point-tier a point tier"},
        RowFaultCase{"IntervalTierForPoints", "words", true,
                     "c/a.wav|c/a.TextGrid|words|0||-|-|-|error: c/a.TextGrid:4: tier 1 "
                     "\"words\" is an interval tier; --point-tier takes a point tier "
                     "(TextTier), --tier an interval tier"}),
    [](const ::testing::TestParamInfo<RowFaultCase>& info) { return info.param.name; });

// The default tier under the names other aligners and tools give it; a name
// given with --tier is taken as it is.
struct TierSpellingCase {
  const char* name;
  std::vector<std::string> tiers;  // each with one vowel, AA1
  std::string wanted;              // empty: the default
  std::vector<std::string> measured;
};

// Makes GoogleTest show the case's name where it would otherwise print the bytes of the struct.
void PrintTo(const TierSpellingCase& c, std::ostream* out) { *out << c.name; }

class TierSpellingTest : public ::testing::TestWithParam<TierSpellingCase> {};

TEST_P(TierSpellingTest, FindsTheDefaultTierAsAlignersNameIt) {
  const TierSpellingCase& c = GetParam();
  TextGrid grid;
  grid.xmax = 1;
  std::size_t number = 0;
  for (const std::string& name : c.tiers) {
    Tier tier{TierKind::Interval, name, 0, 1, ++number, 10 * number, {}, {}};
    tier.intervals = {{0, 1, "AA1", 1, 10 * number + 5}};
    grid.tiers.push_back(tier);
  }
  PointChoice choice;
  // Left alone, choice.tier keeps its default, and only the default is looked up under other
  // spellings.
  if (!c.wanted.empty()) choice.tier = c.wanted;
  const RecordingRows rows = rowsFromTextGrid(kRecording, grid, choice);
  std::vector<std::string> measured;
  // A tier that is not found yields an error row, which is dropped here so that measured stays
  // empty and can be compared with the case.
  for (const VowelRow& row : rows.rows)
    if (row.status == RowStatus::Pending) measured.push_back(row.tier);
  EXPECT_EQ(measured, c.measured);
  EXPECT_EQ(rows.tierFound, !c.measured.empty());
}

// "Phones" serves as the default tier when alone but gives way to an exact "phones" beside it.
// Rows keep the name as the grid spells it, spaces included, as in " PHONES ". A given "words"
// does not match "Words".
INSTANTIATE_TEST_SUITE_P(
    Names, TierSpellingTest,
    ::testing::Values(
        TierSpellingCase{"Capitalised", {"Words", "Phones"}, "", {"Phones"}},
        TierSpellingCase{"Singular", {"words", "phone"}, "", {"phone"}},
        TierSpellingCase{"SingularCapitalised", {"Phone"}, "", {"Phone"}},
        TierSpellingCase{"UpperCase", {" PHONES "}, "", {" PHONES "}},
        TierSpellingCase{
            "EachSpeaker", {"a - Phone", "b - Phone", "a - Word"}, "", {"a - Phone", "b - Phone"}},
        TierSpellingCase{"TheExactNameFirst", {"Phones", "phones"}, "", {"phones"}},
        TierSpellingCase{"NotAPhoneTier", {"phonemes", "telephone", "- phone"}, "", {}},
        TierSpellingCase{"AGivenNameAsGiven", {"Words"}, "words", {}},
        TierSpellingCase{"AGivenNameExactly", {"Phones", "words"}, "words", {"words"}}),
    [](const ::testing::TestParamInfo<TierSpellingCase>& info) { return info.param.name; });

// A point a fraction of the way through an interval is shown as a person
// would write it; the interval's ends, when they are the point, as given.
struct PointTextCase {
  const char* name;
  double xmin;
  double xmax;
  double at;
  std::string shown;
};

void PrintTo(const PointTextCase& c, std::ostream* out) { *out << c.name; }

class PointTextTest : public ::testing::TestWithParam<PointTextCase> {};

// Compares the shortest text of the computed point with what a person would get by hand, so a
// stray last binary digit in the product or sum makes the test fail.
TEST_P(PointTextTest, HasNoBinaryNoise) {
  const PointTextCase& c = GetParam();
  TextGrid grid;
  grid.xmax = 10;
  Tier tier{TierKind::Interval, "phones", 0, 10, 1, 4, {}, {}};
  tier.intervals = {{c.xmin, c.xmax, "AA1", 1, 9}};
  grid.tiers = {tier};
  PointChoice choice;
  choice.at = c.at;
  const RecordingRows rows = rowsFromTextGrid(kRecording, grid, choice);
  ASSERT_EQ(rows.rows.size(), 1u);
  ASSERT_TRUE(rows.rows[0].point.has_value());
  EXPECT_EQ(formatNumber(*rows.rows[0].point), c.shown);
}

// For Middle, 0.41 + 0.5 x 0.11 must read 0.465. At fractions 0 and 1 the point is an end of the
// interval and keeps all its digits, even where they look like noise. FineButReal limits the
// tidying: a difference in the twelfth decimal place has to survive.
INSTANTIATE_TEST_SUITE_P(
    Points, PointTextTest,
    ::testing::Values(
        PointTextCase{"Middle", 0.41, 0.52, 0.5, "0.465"},
        PointTextCase{"MiddleAbove1", 1.6, 1.76, 0.5, "1.68"},
        PointTextCase{"Fraction", 2.3, 2.9, 0.7, "2.72"},
        PointTextCase{"ExactAlready", 0.1, 0.2, 0.3, "0.13"},
        PointTextCase{"StartAsGiven", 0.46499999999999997, 1, 0, "0.46499999999999997"},
        PointTextCase{"EndAsGiven", 0, 0.46499999999999997, 1, "0.46499999999999997"},
        PointTextCase{"FineButReal", 1.000000000001, 1.000000000003, 0.5, "1.000000000002"}),
    [](const ::testing::TestParamInfo<PointTextCase>& info) { return info.param.name; });

TEST(RecordingPoints, AFaultOfTheRecordingOrItsTextGridIsAnErrorRow) {
  ScratchDir dir;
  const std::string bad = (dir.path() / "b.TextGrid").string();
  writeFile(bad, "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n0 1 <exists> 1\n");
  const Recording unreadable{"b.wav", "b.wav", bad, "b.TextGrid", ""};
  EXPECT_THAT(describe(rowsFromRecording(unreadable, PointChoice())),
              ElementsAre("b.wav|" + bad + "|phones|0||-|-|-|error: " + bad +
                          ":3: expected a tier class, \"IntervalTier\" or \"TextTier\" (the "
                          "class of tier 1), found the end of the file"));
  // No file is needed for this one: the problem found during pairing becomes the row's message,
  // and the TextGrid column stays empty.
  const Recording unpaired{"c.wav", "c.wav", "", "", "no TextGrid beside it (c.TextGrid)"};
  EXPECT_THAT(describe(rowsFromRecording(unpaired, PointChoice())),
              ElementsAre("c.wav||phones|0||-|-|-|error: no TextGrid beside it (c.TextGrid)"));
}

TEST(PointsFile, RowsGroupedByRecordingWithTheirOtherColumns) {
  // Header names match in any case and any column order. Relative paths are taken from the folder
  // of the points file and tidied, so sub/../a.wav and a.wav both become in/a.wav and share one
  // recording.
  const PointsFile points = parsePointsFile(
      "\xef\xbb\xbfspeaker,WAV,note,Point\r\n"
      "s1,b.wav,\"say \"\"ah\"\", then\",0.5\r\n"
      "s1,sub/../a.wav,,1.25\r\n"
      "s2,/abs/c.wav,x,abc\r\n"
      "s1,a.wav,,0.75\r\n",
      "in/points.csv");
  EXPECT_THAT(points.extraColumns, ElementsAre("speaker", "note"));
  ASSERT_EQ(points.recordings.size(), 3u);
  EXPECT_EQ(points.recordings[0].wav, "/abs/c.wav");
  EXPECT_EQ(points.recordings[1].wav, "in/a.wav");
  EXPECT_EQ(points.recordings[2].wav, "in/b.wav");
  EXPECT_THAT(describe(points.recordings[1]),
              ElementsAre("in/a.wav|||0||-|-|1.25|pending", "in/a.wav|||0||-|-|0.75|pending"));
  // A point that is not a number spoils only its own row; the rest of the file is still used.
  EXPECT_THAT(describe(points.recordings[0]),
              ElementsAre("/abs/c.wav|||0||-|-|-|error: in/points.csv:4: the point \"abc\" is "
                          "not a number"));
  EXPECT_THAT(points.recordings[2].rows[0].extra, ElementsAre("s1", "say \"ah\", then"));
  // The text is kept as written even though no number could be read from it.
  EXPECT_EQ(points.recordings[0].rows[0].pointText, "abc");
  EXPECT_EQ(points.recordings[1].rows[1].line, 5u);
}

struct PointsFaultCase {
  const char* name;
  std::string text;
  std::string message;
};

class PointsFileFaultTest : public ::testing::TestWithParam<PointsFaultCase> {};

// Unlike a bad point, these faults leave the rows without a dependable meaning, so the call must
// throw; reaching FAIL() means the file was accepted.
TEST_P(PointsFileFaultTest, IsRefusedWithFileAndLine) {
  try {
    parsePointsFile(GetParam().text, "p.csv");
    FAIL() << "read";
  } catch (const CorpusError& error) {
    EXPECT_EQ(error.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PointsFileFaultTest,
    ::testing::Values(
        PointsFaultCase{"Empty", "", "p.csv:1: expected a header row with wav and point"},
        PointsFaultCase{"NoPointColumn", "wav,time\na.wav,1\n",
                        "p.csv:1: expected a header row naming the columns wav and point, found "
                        "\"wav,time\""},
        PointsFaultCase{"ColumnTwice", "wav,point,Wav\n",
                        "p.csv:1: the column \"wav\" is there twice"},
        PointsFaultCase{"ShortRow", "wav,point\na.wav,1\nb.wav\n",
                        "p.csv:3: this row has 1 field, the header 2"},
        PointsFaultCase{"EmptyWav", "wav,point\n ,1\n", "p.csv:2: the wav column is empty"}),
    [](const ::testing::TestParamInfo<PointsFaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vowelstart::corpus
