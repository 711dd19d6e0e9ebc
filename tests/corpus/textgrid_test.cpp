/*
 * Checks the TextGrid reader and writer without running Praat. Two parameterised suites take their
 * cases from shared tables: accepted forms must parse to one common grid without warnings, and
 * malformed ones must throw a CorpusError with an exact message. The other tests cover line
 * numbers, the repairs made with a warning, exact round trips of times, the merging of added
 * points, and files replaced whole. Grids are mostly compared through SameGrid, which ignores
 * lines and warnings, so those are checked by separate expectations. Tests that touch the disk
 * each work in a ScratchDir of their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "corpus/error.h"
#include "corpus/file_write.h"
#include "corpus/text.h"
#include "corpus/textgrid.h"
#include "files.h"
#include "textgrid_forms.h"
#include "textgrid_matchers.h"

namespace vowelstart::corpus {
namespace {

using test_support::readFile;
using test_support::ScratchDir;
using test_support::writeFile;

class AcceptedFormTest : public ::testing::TestWithParam<FormCase> {};

// The warnings need their own check, since SameGrid would accept a form that was read only after a
// repair.
TEST_P(AcceptedFormTest, ReadsTheSameGrid) {
  const TextGrid grid = parseTextGrid(GetParam().bytes, "a.TextGrid");
  EXPECT_THAT(grid, SameGrid(expectedGrid()));
  EXPECT_THAT(grid.warnings, ::testing::IsEmpty());
}

// The case's name replaces the default index in the test's name, so a failure shows which form
// broke.
INSTANTIATE_TEST_SUITE_P(Forms, AcceptedFormTest, ::testing::ValuesIn(acceptedForms()),
                         [](const ::testing::TestParamInfo<FormCase>& info) {
                           return info.param.name;
                         });

TEST(TextGridLines, EachItemKeepsTheLineOfItsFirstValue) {
  const TextGrid longForm = parseTextGrid(kLongForm, "a.TextGrid");
  EXPECT_EQ(longForm.tiers[0].line, 10u);
  EXPECT_EQ(longForm.tiers[0].intervals[1].line, 20u);
  EXPECT_EQ(longForm.tiers[1].line, 28u);
  EXPECT_EQ(longForm.tiers[1].points[0].line, 34u);
  const TextGrid shortForm = parseTextGrid(kShortForm, "a.TextGrid");
  EXPECT_EQ(shortForm.tiers[0].intervals[2].line, 19u);
  EXPECT_EQ(shortForm.tiers[1].points[0].line, 27u);
}

class MalformedTextGridTest : public ::testing::TestWithParam<BadCase> {};

// The whole message is compared, so rewording an error in the reader means changing the table too.
// Another exception type is not caught here and fails the test.
TEST_P(MalformedTextGridTest, IsRefusedWithFileLineAndExpectation) {
  try {
    parseTextGrid(GetParam().bytes, "dir/a.TextGrid");
    FAIL() << "read without an error";
  } catch (const CorpusError& error) {
    EXPECT_EQ(error.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, MalformedTextGridTest, ::testing::ValuesIn(malformedTextGrids()),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                           return info.param.name;
                         });

// The tier's intervals start at 0.5, 0, 0.5 and 0.2 in the file. Sorted by start they are a, d, b;
// c is dropped because b has the same start and comes earlier in the file. That d overlaps a does
// not matter: only the start decides.
TEST(TextGridRepairs, SortsDropsAndFillsAsPraatDoes) {
  const TextGrid grid = parseTextGrid(
      kHeader +
          "0 1 <exists> 3\n"
          "\"IntervalTier\" \"p\" 0 1 4\n0.5 1 \"b\"\n0 0.5 \"a\"\n0.5 0.7 \"c\"\n0.2 0.7 \"d\"\n"
          "\"TextTier\" \"q\" 0 1 2\n0.7 \"x\"\n0.7 \"y\"\n"
          "\"IntervalTier\" \"empty\" 0 1 0\n",
      "a.TextGrid");
  ASSERT_EQ(grid.tiers.size(), 3u);
  const auto& intervals = grid.tiers[0].intervals;
  ASSERT_EQ(intervals.size(), 3u);
  EXPECT_EQ(intervals[0].text, "a");
  EXPECT_EQ(intervals[1].text, "d");
  EXPECT_EQ(intervals[2].text, "b");
  EXPECT_EQ(intervals[2].number, 3u);
  // Sorting gives b a new number, 3, but it keeps the line it was read from, 5.
  EXPECT_EQ(intervals[2].line, 5u);
  ASSERT_EQ(grid.tiers[1].points.size(), 1u);
  EXPECT_EQ(grid.tiers[1].points[0].mark, "x");
  ASSERT_EQ(grid.tiers[2].intervals.size(), 1u);
  EXPECT_EQ(grid.tiers[2].intervals[0].xmax, 1);
  EXPECT_EQ(grid.tiers[2].intervals[0].text, "");
  EXPECT_THAT(
      grid.warnings,
      ::testing::ElementsAre(
          "a.TextGrid:6: the intervals of tier 1 \"p\" are not in time order; they are sorted "
          "and numbered as Praat does",
          "a.TextGrid:7: of the intervals of tier 1 \"p\", the one that starts at 0.5 is "
          "dropped, as Praat drops it: an earlier one has that time",
          "a.TextGrid:11: of the points of tier 2 \"q\", the one at 0.7 is dropped, as Praat "
          "drops it: an earlier one has that time",
          "a.TextGrid:12: tier 3 \"empty\" has no intervals; it is read as one empty interval, "
          "as Praat reads it"));
}

// The message has no line number, as nothing was read, and ends with the system's text for the
// error.
TEST(TextGridFile, AMissingFileIsNamed) {
  ScratchDir dir;
  const std::string path = (dir.path() / "gone.TextGrid").string();
  try {
    readTextGrid(path);
    FAIL() << "read a missing file";
  } catch (const CorpusError& error) {
    EXPECT_EQ(error.what(), path + ": cannot open: No such file or directory");
  }
}

// The comparison is byte for byte, including the space that ends most lines of kLongForm. An
// editor that strips trailing spaces from the header would break it.
TEST(TextGridWriter, WritesTheLongFormAsPraatLaysItOut) {
  EXPECT_EQ(formatTextGrid(expectedGrid()), kLongForm);
}

// Uses values that lose something when printed with too few digits or a fixed format: the smallest
// positive double, 5e-324, a sum that is not quite 0.3, and 1e22. They are compared with
// EXPECT_EQ, without a tolerance.
TEST(TextGridWriter, EveryTimeReadsBackAsTheSameDouble) {
  TextGrid grid;
  grid.xmin = -0.0;
  grid.xmax = 1e22;
  Tier tier{TierKind::Interval, "t", 5e-324, 1e22, 1, 0, {}, {}};
  const std::vector<double> bounds = {5e-324, 2.0 / 3 * 1e-7, 1e-5, 0.1 + 0.2, 1.0 / 3, 1e22};
  // Neighbouring bounds share a value, so six bounds make five intervals, and each inner bound is
  // written and read twice.
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    tier.intervals.push_back({bounds[i], bounds[i + 1], "x", i + 1, 0});
  }
  grid.tiers = {tier};
  const TextGrid back = parseTextGrid(formatTextGrid(grid), "a.TextGrid");
  ASSERT_EQ(back.tiers.size(), 1u);
  ASSERT_EQ(back.tiers[0].intervals.size(), bounds.size() - 1);
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    EXPECT_EQ(back.tiers[0].intervals[i].xmin, bounds[i]);
    EXPECT_EQ(back.tiers[0].intervals[i].xmax, bounds[i + 1]);
  }
  // Minus zero equals zero under ==, so only the sign bit shows that it survived.
  EXPECT_TRUE(std::signbit(back.xmin));
  EXPECT_EQ(back.xmax, 1e22);
}

// Three of the five points lie at 0.5 and become one, with marks joined in the order given, b + c
// + e. The count returned is of the points folded away, 2, not of the merged groups. The new tier
// takes the grid's domain, the next number, 3, and the default name.
TEST(PointTier, IsSortedSpansTheGridAndMergesPointsAtOneTime) {
  TextGrid grid = expectedGrid();
  const std::size_t merged =
      addPointTier(grid, {{0.5, "b"}, {0.25, "a"}, {0.5, "c"}, {0.9, "d"}, {0.5, "e"}});
  EXPECT_EQ(merged, 2u);
  ASSERT_EQ(grid.tiers.size(), 3u);
  TextGrid expected = expectedGrid();
  Tier onsets{TierKind::Point, "vowel onset", 0, 1.25, 3, 0, {}, {}};
  onsets.points = {{0.25, "a", 1, 0}, {0.5, "b + c + e", 2, 0}, {0.9, "d", 3, 0}};
  expected.tiers.push_back(onsets);
  EXPECT_THAT(grid, SameGrid(expected));
  EXPECT_THAT(parseTextGrid(formatTextGrid(grid), "a.TextGrid"), SameGrid(expected));
  EXPECT_EQ(addPointTier(grid, {}, "none"), 0u);
  EXPECT_EQ(grid.tiers.back().name, "none");
  // NaN has no place in a time order, so it must be refused.
  EXPECT_THROW(addPointTier(grid, {{std::nan(""), "x"}}), CorpusError);
}

TEST(FileWrite, ReplacesTheFileWholeAndLeavesNothingElse) {
  ScratchDir dir;
  const std::string path = (dir.path() / "a b \xc3\xa9.TextGrid").string();
  writeFile(path, "old");
  writeTextGrid(path, expectedGrid());
  EXPECT_EQ(readFile(path), kLongForm);
  // One entry in the folder means that no temporary file was left beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(FileWrite, AFailedWriteNamesTheFileAndRemovesItsTemporaryFile) {
  ScratchDir dir;
  // A folder where the file should go: the rename fails.
  const std::filesystem::path taken = dir.path() / "taken.TextGrid";
  std::filesystem::create_directory(taken);
  writeFile(taken / "inside", "x");
  try {
    writeFileAtomically(taken.string(), "data");
    FAIL() << "wrote over a folder";
  } catch (const CorpusError& error) {
    // Only the start is compared; what follows is the reason for the failed rename.
    EXPECT_THAT(error.what(), ::testing::StartsWith(taken.string() + ": cannot write: "));
  }
  // The count does not descend into folders, so the one entry is the folder itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  // With the parent folder missing, the failure comes earlier, when the temporary file is made,
  // and has its own message. It still names the target.
  const std::string missing = (dir.path() / "no" / "a.TextGrid").string();
  try {
    writeFileAtomically(missing, "data");
    FAIL() << "wrote into a missing folder";
  } catch (const CorpusError& error) {
    EXPECT_EQ(error.what(),
              missing + ": cannot create a temporary file: No such file or directory");
  }
}

}  // namespace
}  // namespace vowelstart::corpus
