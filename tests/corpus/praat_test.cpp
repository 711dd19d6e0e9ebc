// TextGrids against Praat itself: what Praat saves, the reader reads as
// Praat made it; what the writer writes, Praat reads as it was meant.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "corpus/number.h"
#include "corpus/textgrid.h"
#include "files.h"
#include "process_runner.h"
#include "textgrid_forms.h"
#include "textgrid_matchers.h"

namespace vowelstart::corpus {
namespace {

using test_support::ProcessRun;
using test_support::readFile;
using test_support::runProcess;
using test_support::ScratchDir;
using test_support::writeFile;

ProcessRun runPraat(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"--no-pref-files", "--run",
                                   std::string(VOWELSTART_PRAAT_SCRIPTS) + "/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess("praat", argv);
}

// Without Praat the tests are skipped, unless CI is set: then they fail.
class PraatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (runProcess("praat", {"--version"}).status == 0) return;
    if (std::getenv("CI")) FAIL() << "praat is required in CI (scripts/install-test-deps.sh)";
    GTEST_SKIP() << "praat not found";
  }
};

double number(const std::string& text) {
  const auto value = parseDecimal(text);
  if (!value) ADD_FAILURE() << "Praat printed " << text << " for a number";
  return value.value_or(0);
}

// The grid as Praat's dump script prints it.
TextGrid gridFromDump(const std::string& dump) {
  TextGrid grid;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (line.back() == '\t') fields.emplace_back();
    auto label = [&](std::size_t i) {
      std::string text;
      const std::string& escaped = fields.at(i);
      for (std::size_t pos = 0; pos < escaped.size(); ++pos) {
        const bool lineEnd = escaped.compare(pos, 2, "\\n") == 0;
        text += lineEnd ? '\n' : escaped[pos];
        if (lineEnd) ++pos;
      }
      return text;
    };
    const std::string& kind = fields.at(0);
    if (kind == "grid") {
      grid.xmin = number(fields.at(1));
      grid.xmax = number(fields.at(2));
    } else if (kind == "IntervalTier" || kind == "TextTier") {
      Tier tier;
      tier.kind = kind == "IntervalTier" ? TierKind::Interval : TierKind::Point;
      tier.number = std::stoul(fields.at(1));
      tier.name = fields.at(2);
      // Praat's script language has no query for a tier's own domain; the
      // writer gives every tier the grid's.
      tier.xmin = grid.xmin;
      tier.xmax = grid.xmax;
      grid.tiers.push_back(tier);
    } else if (kind == "interval") {
      grid.tiers.back().intervals.push_back(
          {number(fields.at(2)), number(fields.at(3)), label(4), std::stoul(fields.at(1)), 0});
    } else if (kind == "point") {
      grid.tiers.back().points.push_back(
          {number(fields.at(2)), label(3), std::stoul(fields.at(1)), 0});
    }
  }
  return grid;
}

// What make_textgrids.praat makes.
TextGrid madeByPraat(bool unicode) {
  TextGrid grid;
  grid.xmin = 0;
  grid.xmax = 2.5;
  Tier phones{TierKind::Interval, "phones", 0, 2.5, 1, 0, {}, {}};
  phones.intervals = {{0, 0.1 + 0.2, "AA1", 1, 0},
                      {0.1 + 0.2, 4.0 / 3, "say \"ah\"", 2, 0},
                      {4.0 / 3, 2.5, unicode ? "\u0251\u02d0" : "", 3, 0}};
  Tier events{TierKind::Point, "events", 0, 2.5, 2, 0, {}, {}};
  events.points = {{0.5, "x", 1, 0}, {1.75, unicode ? "\u0259\u0361\u026a" : "", 2, 0}};
  grid.tiers = {phones, events};
  return grid;
}

TEST_F(PraatTest, WhatPraatSavesIsReadAsPraatMadeIt) {
  ScratchDir dir;
  const ProcessRun made = runPraat("make_textgrids.praat", {dir.path().string()});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string unicodePath = (dir.path() / "unicode.TextGrid").string();
  // The cases are what they claim: a short form, and UTF-16 with its mark.
  EXPECT_THAT(readFile(dir.path() / "short.TextGrid"), ::testing::HasSubstr("\n0\n2.5\n<exists>"));
  EXPECT_EQ(readFile(unicodePath).substr(0, 2), "\xfe\xff");
  EXPECT_THAT(readTextGrid((dir.path() / "long.TextGrid").string()), SameGrid(madeByPraat(false)));
  EXPECT_THAT(readTextGrid((dir.path() / "short.TextGrid").string()), SameGrid(madeByPraat(false)));
  EXPECT_THAT(readTextGrid(unicodePath), SameGrid(madeByPraat(true)));
}

TEST_F(PraatTest, WhatTheWriterWritesPraatReadsAsMeant) {
  // A grid read from Praat's own file, with a new point tier whose labels
  // hold quotes, IPA, a line end and merged points, at times that need all
  // 17 digits.
  ScratchDir dir;
  ASSERT_EQ(runPraat("make_textgrids.praat", {dir.path().string()}).status, 0);
  TextGrid grid = readTextGrid((dir.path() / "unicode.TextGrid").string());
  const std::size_t merged = addPointTier(grid, {{0.1 + 0.2, "say \"ah\""},
                                                 {1.0 / 3, "\u0251\u02d0"},
                                                 {2.0 / 3, "two\nlines"},
                                                 {1.0 / 3, "AA1"}});
  ASSERT_EQ(merged, 1u);
  const std::string written = (dir.path() / "out \u00e9.TextGrid").string();
  writeTextGrid(written, grid);
  const ProcessRun dump = runPraat("dump_textgrid.praat", {written});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_THAT(gridFromDump(dump.out), SameGrid(grid));
  ASSERT_EQ(grid.tiers.back().points.size(), 3u);
  EXPECT_EQ(grid.tiers.back().points[1].mark, "\u0251\u02d0 + AA1");
}

// The reader's table of accepted forms holds no form that only the reader
// takes: Praat reads each as the same grid.
TEST_F(PraatTest, ReadsEveryFormTheReaderAcceptsAsTheSameGrid) {
  ScratchDir dir;
  for (const FormCase& form : acceptedForms()) {
    const std::string path = (dir.path() / (std::string(form.name) + ".TextGrid")).string();
    writeFile(path, form.bytes);
    const ProcessRun dump = runPraat("dump_textgrid.praat", {path});
    ASSERT_EQ(dump.status, 0) << form.name << ": " << dump.err;
    EXPECT_THAT(gridFromDump(dump.out), SameGrid(expectedGrid())) << form.name;
  }
}

// The reader refuses what Praat refuses, and is stricter where the table
// says so.
TEST_F(PraatTest, RefusesWhatTheReaderRefuses) {
  ScratchDir dir;
  for (const BadCase& bad : malformedTextGrids()) {
    const std::string path = (dir.path() / (std::string(bad.name) + ".TextGrid")).string();
    writeFile(path, bad.bytes);
    const ProcessRun dump = runPraat("dump_textgrid.praat", {path});
    EXPECT_EQ(dump.status == 0, bad.praatReads) << bad.name << ": " << dump.err;
  }
}

}  // namespace
}  // namespace vowelstart::corpus
