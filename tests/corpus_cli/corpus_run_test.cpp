// vowelstart-corpus run as a user runs it, on small corpora made here from
// the example recording: its answers against vowelstart's, what each fault
// of a corpus makes of its rows, the order whatever the workers, an
// interrupted run, failed writes, refusals, and its TextGrids read by Praat.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "corpus/csv.h"
#include "corpus/number.h"
#include "corpus/textgrid.h"
#include "files.h"
#include "process_runner.h"
#include "wav_fixture.h"

namespace vowelstart {
namespace {

namespace fs = std::filesystem;
using test_support::ProcessOptions;
using test_support::ProcessRun;
using test_support::readFile;
using test_support::runProcess;
using test_support::ScratchDir;
using test_support::writeFile;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const fs::path kProgram = VOWELSTART_CORPUS_PATH;
const fs::path kVowelstart = VOWELSTART_PATH;
const fs::path kToolDir = TOOLS_BIN_DIR;
const fs::path kExample = EXAMPLE_WAV;

struct Span {
  double xmin;
  double xmax;
  std::string text;
};

// A long-form TextGrid of interval tiers, each given by its intervals.
std::string textGrid(double xmax,
                     const std::vector<std::pair<std::string, std::vector<Span>>>& tiers) {
  std::ostringstream out;
  out.precision(17);
  out << "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\nxmin = 0\nxmax = " << xmax
      << "\ntiers? <exists>\nsize = " << tiers.size() << "\nitem []:\n";
  for (std::size_t t = 0; t < tiers.size(); ++t) {
    out << "    item [" << t + 1 << "]:\n        class = \"IntervalTier\"\n        name = \""
        << tiers[t].first << "\"\n        xmin = 0\n        xmax = " << xmax
        << "\n        intervals: size = " << tiers[t].second.size() << "\n";
    for (std::size_t i = 0; i < tiers[t].second.size(); ++i) {
      const Span& span = tiers[t].second[i];
      out << "        intervals [" << i + 1 << "]:\n            xmin = " << span.xmin
          << "\n            xmax = " << span.xmax << "\n            text = \"" << span.text
          << "\"\n";
    }
  }
  return out.str();
}

// The example recording's words, "ah ma ee see oo too" (examples/README.md).
const std::vector<Span> kExamplePhones = {
    {0, 0.15, ""},      {0.15, 0.43, "AA1"}, {0.43, 0.59, ""},    {0.59, 0.7, "M"},
    {0.7, 0.97, "AA1"}, {0.97, 1.14, ""},    {1.14, 1.36, "IY1"}, {1.36, 1.54, ""},
    {1.54, 1.64, "S"},  {1.64, 1.87, "IY1"}, {1.87, 2.04, ""},    {2.04, 2.28, "UW1"},
    {2.28, 2.5, ""},    {2.5, 2.55, "T"},    {2.55, 2.86, "UW1"}, {2.86, 3.04, ""}};
constexpr double kExampleSeconds = 3.04;  // 134000 samples

const std::string kExampleGrid = textGrid(kExampleSeconds, {{"phones", kExamplePhones}});

class Corpus {
 public:
  fs::path root() const { return scratch_.path() / "corpus"; }
  fs::path out() const { return scratch_.path(); }

  void add(const std::string& name, const std::string& bytes) const {
    fs::create_directories((root() / name).parent_path());
    writeFile(root() / name, bytes);
  }
  // The example recording under `name`, with `grid` beside it unless empty.
  void addExample(const std::string& name, const std::string& grid = kExampleGrid) const {
    fs::create_directories((root() / name).parent_path());
    fs::copy_file(kExample, root() / name);
    if (!grid.empty()) add(fs::path(name).replace_extension(".TextGrid").string(), grid);
  }

 private:
  ScratchDir scratch_;
};

ProcessRun runCorpus(std::vector<std::string> args, const ProcessOptions& options = {}) {
  args.insert(args.begin(), "--no-progress");
  return runProcess(kProgram, args, options);
}

// The table's records, header first.
std::vector<std::vector<std::string>> records(const std::string& table) {
  std::vector<std::vector<std::string>> fields;
  for (corpus::CsvRecord& record : corpus::parseCsv(table, "table"))
    fields.push_back(record.fields);
  return fields;
}

// A table's rows by column name.
struct Row {
  std::map<std::string, std::string> cells;
  const std::string& operator[](const std::string& column) const { return cells.at(column); }
};

std::vector<Row> rows(const std::string& table) {
  const auto all = records(table);
  std::vector<Row> result;
  for (std::size_t r = 1; r < all.size(); ++r) {
    Row row;
    for (std::size_t c = 0; c < all[0].size() && c < all[r].size(); ++c)
      row.cells[all[0][c]] = all[r][c];
    result.push_back(row);
  }
  return result;
}

const std::vector<std::string> kColumns = {"wav", "textgrid", "tier",  "item",   "label",  "start",
                                           "end", "point",    "onset", "status", "message"};

// --- the same answers as vowelstart ----------------------------------------

struct AnswerCase {
  std::vector<std::string> settings;  // for both programs
  std::vector<std::string> choice;    // for vowelstart-corpus alone
};

class SameAnswers : public ::testing::TestWithParam<AnswerCase> {};

// Every onset is the text vowelstart prints for that recording, point and
// settings, whichever road the features take.
TEST_P(SameAnswers, EveryOnsetIsWhatVowelstartPrints) {
  const std::vector<std::string>& settings = GetParam().settings;
  Corpus corpus;
  corpus.addExample("one/ah.wav");
  // Two speakers' tiers, each measured on its own.
  corpus.addExample("two/both.wav", textGrid(kExampleSeconds, {{"ann - phones", kExamplePhones},
                                                               {"ann - words", {{0, 3.04, ""}}},
                                                               {"bo - phones", kExamplePhones}}));
  std::vector<std::string> args = settings;
  args.insert(args.end(), GetParam().choice.begin(), GetParam().choice.end());
  args.push_back(corpus.root().string());
  const ProcessRun inProcess = runCorpus(args);
  ASSERT_EQ(inProcess.status, 0) << inProcess.err;
  const std::vector<Row> table = rows(inProcess.out);
  ASSERT_EQ(table.size(), 3u * 6u);
  EXPECT_EQ(records(inProcess.out)[0], kColumns);

  std::map<std::string, std::vector<std::string>> pointsOf;
  for (const Row& row : table) {
    EXPECT_EQ(row["status"], "ok") << row["message"];
    pointsOf[row["wav"]].push_back(row["point"]);
  }
  std::map<std::string, std::size_t> next;
  std::map<std::string, std::vector<std::string>> printed;
  for (const auto& [wav, points] : pointsOf) {
    std::vector<std::string> vowelstartArgs = {"-d", kToolDir.string()};
    vowelstartArgs.insert(vowelstartArgs.end(), settings.begin(), settings.end());
    vowelstartArgs.push_back(wav);
    vowelstartArgs.insert(vowelstartArgs.end(), points.begin(), points.end());
    const ProcessRun run = runProcess(kVowelstart, vowelstartArgs);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) printed[wav].push_back(line);
  }
  for (const Row& row : table) EXPECT_EQ(row["onset"], printed[row["wav"]][next[row["wav"]]++]);

  // The external chain of our tools gives the same table.
  args.insert(args.begin(), {"-d", kToolDir.string()});
  const ProcessRun chain = runCorpus(args);
  EXPECT_EQ(chain.status, 0) << chain.err;
  EXPECT_EQ(chain.out, inProcess.out);
}

INSTANTIATE_TEST_SUITE_P(Settings, SameAnswers,
                         ::testing::Values(AnswerCase{{}, {}},
                                           AnswerCase{{"-l", "1024", "-t", "0.6"}, {"--at", "0.3"}},
                                           AnswerCase{{"-l", "512", "-r"}, {}},
                                           AnswerCase{{"--recommended"}, {}}));

// --- faults of a corpus ------------------------------------------------------

// One corpus with a fault in every recording but one: each fault gives its
// rows, with status error and a message naming the file; the run goes on.
TEST(CorpusFaults, EachGivesItsRowsAndTheRunGoesOn) {
  using namespace wav_fixture;
  Corpus corpus;
  corpus.addExample("a-good.wav");
  corpus.addExample("b-no-textgrid.wav", "");
  corpus.add("c-not-a-wav.wav", "this is no RIFF file");
  corpus.add("c-not-a-wav.TextGrid", kExampleGrid);
  corpus.add("d-2000.wav", riff({{"fmt ", fmtBody(1, 1, 16, 2000)}, data(pcm16({1, 2, 3}))}));
  corpus.add("d-2000.TextGrid", kExampleGrid);
  corpus.addExample("e-broken-grid.wav",
                    "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n"
                    "\nxmin = 0\nxmax = zero\n");
  corpus.addExample("f-no-phones.wav", textGrid(kExampleSeconds, {{"words", kExamplePhones}}));
  corpus.addExample("g-past-the-end.wav",
                    textGrid(9, {{"phones", {{0, 0.15, ""}, {0.15, 0.43, "AA1"}, {8, 9, "IY1"}}}}));
  corpus.addExample("h-twice.wav");  // and h-twice.WAV below: which TextGrid is whose?
  fs::copy_file(kExample, corpus.root() / "h-twice.WAV");
  corpus.add("i-alone.TextGrid", kExampleGrid);

  const ProcessRun run = runCorpus({corpus.root().string()});
  EXPECT_EQ(run.status, 1);
  const fs::path root = corpus.root();
  const auto wav = [&](const std::string& name) { return (root / name).string(); };
  std::map<std::string, std::vector<std::string>> statuses;
  std::map<std::string, std::string> firstMessage;
  for (const Row& row : rows(run.out)) {
    const std::string name = fs::path(row["wav"]).filename().string();
    statuses[name].push_back(row["status"]);
    if (!firstMessage.count(name)) firstMessage[name] = row["message"];
  }
  EXPECT_EQ(statuses["a-good.wav"], std::vector<std::string>(6, "ok"));
  EXPECT_EQ(firstMessage["b-no-textgrid.wav"], "no TextGrid beside it (b-no-textgrid.TextGrid)");
  EXPECT_EQ(statuses["c-not-a-wav.wav"], std::vector<std::string>(6, "error"));
  EXPECT_EQ(firstMessage["c-not-a-wav.wav"].rfind(wav("c-not-a-wav.wav") + ": ", 0), 0u)
      << firstMessage["c-not-a-wav.wav"];
  EXPECT_EQ(firstMessage["d-2000.wav"],
            wav("d-2000.wav") + ": sample rate is 2000 Hz; rates from 4000 to 768000 Hz are read");
  EXPECT_THAT(firstMessage["e-broken-grid.wav"],
              HasSubstr((root / "e-broken-grid.TextGrid").string() + ":5:"));
  EXPECT_THAT(firstMessage["f-no-phones.wav"], HasSubstr("phones"));
  EXPECT_EQ(statuses["g-past-the-end.wav"], (std::vector<std::string>{"ok", "error"}));
  EXPECT_THAT(firstMessage["g-past-the-end.wav"], IsEmpty());
  EXPECT_EQ(statuses["h-twice.wav"], std::vector<std::string>{"error"});
  EXPECT_EQ(statuses["h-twice.WAV"], std::vector<std::string>{"error"});
  for (const Row& row : rows(run.out)) {
    if (row["wav"] == wav("g-past-the-end.wav") && row["status"] == "error") {
      EXPECT_EQ(row["message"], "point 8.5 s lies beyond the end of the recording (3.04 s)");
    }
  }
  // Told on standard error too: the TextGrid nobody pairs with, each
  // recording's failure, and the summary.
  EXPECT_THAT(run.err, HasSubstr("i-alone.TextGrid"));
  EXPECT_THAT(run.err, HasSubstr("error: " + wav("d-2000.wav")));
  // The rows of a recording not measured at all are no vowels.
  EXPECT_THAT(run.err, HasSubstr("vowelstart-corpus: 7 of 20 vowels measured, in 9 recordings; 13 "
                                 "failed, in 3 recordings; 5 recordings not measured at all\n"));
}

// A tier asked for that no TextGrid has is said once more at the end, as
// the likeliest mistake of all.
TEST(CorpusFaults, ATierThatNoTextGridHasIsToldAtTheEnd) {
  Corpus corpus;
  corpus.addExample("a.wav", textGrid(kExampleSeconds, {{"segments", kExamplePhones}}));
  const ProcessRun run = runCorpus({corpus.root().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("vowelstart-corpus: warning: no TextGrid has an interval tier "
                                 "named 'phones' (or '<speaker> - phones'); --tier names "
                                 "another\n"));
  EXPECT_THAT(runCorpus({"--tier", "segments", corpus.root().string()}).err,
              ::testing::Not(HasSubstr("no TextGrid has")));
}

// --progress draws its line on standard error, in place, and changes
// nothing else; without a terminal there is none unless asked for.
TEST(CorpusProgress, ALineInPlaceOnlyWhereAskedOrOnATerminal) {
  Corpus corpus;
  corpus.addExample("a.wav");
  corpus.addExample("b.wav");
  const ProcessRun quiet = runProcess(kProgram, {corpus.root().string()});
  const ProcessRun shown = runProcess(kProgram, {"--progress", corpus.root().string()});
  EXPECT_EQ(shown.out, quiet.out);
  EXPECT_THAT(quiet.err, ::testing::Not(HasSubstr("\r")));
  // The last drawing holds every count and ends the line; the times are
  // whatever the run took.
  EXPECT_THAT(shown.err, ::testing::ContainsRegex("\r2/2 recordings, 12 vowels, 0 failed, "
                                                  "[0-9]+:[0-9][0-9] elapsed, 0:00 left\n"));
}

// --- the order, whatever the workers -----------------------------------------

TEST(CorpusOrder, AnyNumberOfWorkersGivesTheSameTable) {
  Corpus corpus;
  for (const char* name : {"z.wav", "a/b.wav", "a/c.wav", "m.wav", "a/a.wav"})
    corpus.addExample(name);
  const ProcessRun one = runCorpus({"-j", "1", corpus.root().string()});
  const ProcessRun two = runCorpus({"-j", "2", corpus.root().string()});
  const ProcessRun five = runCorpus({"-j", "5", corpus.root().string()});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(two.out, one.out);
  EXPECT_EQ(five.out, one.out);
  std::vector<std::string> order;
  for (const Row& row : rows(one.out)) {
    if (order.empty() || order.back() != row["wav"]) order.push_back(row["wav"]);
  }
  const fs::path root = corpus.root();
  EXPECT_EQ(order,
            (std::vector<std::string>{(root / "a/a.wav").string(), (root / "a/b.wav").string(),
                                      (root / "a/c.wav").string(), (root / "m.wav").string(),
                                      (root / "z.wav").string()}));
}

// The example's samples `times` over, as one recording.
std::string repeatedExample(int times) {
  const std::string samples = readFile(kExample).substr(44);  // after its 44-byte header
  std::string data;
  for (int i = 0; i < times; ++i) data += samples;
  return wav_fixture::riff({wav_fixture::fmt(1, 1, 16), wav_fixture::data(data)});
}

// A long recording's frames made in parts, and its many points searched in
// parts, by two or three workers: the table of one worker, byte for byte.
TEST(CorpusOrder, ALongRecordingInPartsGivesTheSameTable) {
  Corpus corpus;
  corpus.add("long.wav", repeatedExample(10));  // 30 s: 5235 frames
  std::string points = "wav,point,note\n";
  for (int i = 0; i < 150; ++i)
    points += "long.wav," + corpus::formatNumber(0.05 + 0.2 * i) + ",n" + std::to_string(i) + "\n";
  corpus.add("points.csv", points);
  const std::string file = (corpus.root() / "points.csv").string();
  const ProcessRun one = runCorpus({"-j", "1", "--points", file});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(rows(one.out).size(), 150u);
  EXPECT_EQ(rows(one.out)[3]["note"], "n3");
  for (const char* jobs : {"2", "3"}) {
    const ProcessRun many = runCorpus({"-j", jobs, "--points", file});
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.out, one.out) << jobs << " workers";
  }
}

// --- shards -------------------------------------------------------------------

// Three shards, run one by one, by the Slurm array job's script and through
// GNU parallel, as a user would run them on three machines, join to exactly
// the whole run's table.
TEST(CorpusShards, ThreeShardsJoinToTheWholeRun) {
  Corpus corpus;
  for (const char* name : {"a.wav", "b/c.wav", "b/d.wav", "e.wav", "f.wav", "g/h.wav", "i.wav"})
    corpus.addExample(name);
  corpus.addExample("b/no-grid.wav", "");
  const std::string root = corpus.root().string();
  const ProcessRun whole = runCorpus({root});
  ASSERT_EQ(whole.status, 1) << whole.err;  // the recording without a TextGrid

  std::vector<std::string> shards;
  std::vector<std::size_t> recordings;
  for (int k = 1; k <= 3; ++k) {
    const std::string table = (corpus.out() / ("shard" + std::to_string(k) + ".csv")).string();
    const ProcessRun shard = runCorpus({"--shard", std::to_string(k) + "/3", "-o", table, root});
    EXPECT_LE(shard.status, 1) << shard.err;
    shards.push_back(table);
    std::vector<std::string> wavs;
    for (const Row& row : rows(readFile(table))) {
      if (wavs.empty() || wavs.back() != row["wav"]) wavs.push_back(row["wav"]);
    }
    recordings.push_back(wavs.size());
  }
  // Positions 1, 4, 7 / 2, 5, 8 / 3, 6 of the eight recordings.
  EXPECT_EQ(recordings, (std::vector<std::size_t>{3, 3, 2}));
  std::vector<std::string> join = {"--join"};
  join.insert(join.end(), shards.rbegin(), shards.rend());  // in any order
  const ProcessRun joined = runProcess(kProgram, join);
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.out, whole.out);

  // The Slurm array job's script, each task run as Slurm would run it.
  const fs::path slurm = corpus.out() / "slurm";
  std::vector<std::string> slurmJoin = {"--join"};
  for (int k = 1; k <= 3; ++k) {
    ProcessOptions task;
    task.environment = {"SLURM_ARRAY_TASK_ID=" + std::to_string(k), "SLURM_ARRAY_TASK_COUNT=3",
                        "SLURM_CPUS_PER_TASK=2", "VOWELSTART_CORPUS=" + kProgram.string()};
    const ProcessRun run = runProcess("bash", {SLURM_SCRIPT, root, slurm.string()}, task);
    EXPECT_LE(run.status, 1) << run.err;
    slurmJoin.push_back((slurm / ("shard-" + std::to_string(k) + ".csv")).string());
  }
  EXPECT_EQ(runProcess(kProgram, slurmJoin).out, whole.out);

  if (runProcess("parallel", {"--version"}).status != 0) {
    if (std::getenv("CI"))
      FAIL() << "GNU parallel is required in CI (scripts/install-test-deps.sh)";
    GTEST_SKIP() << "GNU parallel not found";
  }
  const fs::path folder = corpus.out() / "parallel";
  fs::create_directories(folder);
  const ProcessRun parallel =
      runProcess("parallel", {kProgram.string(), "--no-progress", "--shard", "{}/3", "-o",
                              (folder / "shard{}.csv").string(), root, ":::", "1", "2", "3"});
  EXPECT_EQ(parallel.status, 1) << parallel.err;  // one shard has the failed recording
  const ProcessRun parallelJoined =
      runProcess(kProgram, {"--join", (folder / "shard1.csv").string(),
                            (folder / "shard2.csv").string(), (folder / "shard3.csv").string()});
  EXPECT_EQ(parallelJoined.out, whole.out);
}

// --- an interrupted run ------------------------------------------------------

// SIGINT once the first rows are out: the run ends by that signal, the table
// holds whole rows only, and every TextGrid copy is whole.
TEST(CorpusInterruption, LeavesWholeRowsAndWholeTextGrids) {
  Corpus corpus;
  // Long enough to be stopped halfway: 40 recordings of 3 s made 10 times over.
  const std::string longWav = repeatedExample(10);
  for (int i = 0; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "r%02d.wav", i);
    corpus.add(name, longWav);
    corpus.add(fs::path(name).replace_extension(".TextGrid").string(), kExampleGrid);
  }
  const fs::path table = corpus.out() / "table.csv";
  const fs::path copies = corpus.out() / "copies";
  ProcessOptions options;
  options.whileRunning = [&](pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code error;
      if (fs::exists(copies / "r00.TextGrid", error)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGINT);
  };
  const ProcessRun run = runCorpus(
      {"-j", "2", "-o", table.string(), "--textgrids", copies.string(), corpus.root().string()},
      options);
  EXPECT_EQ(run.signal, SIGINT) << "status " << run.status << ": " << run.err;

  const std::string text = readFile(table);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const auto all = records(text);
  ASSERT_GE(all.size(), 1u);
  for (const auto& record : all) EXPECT_EQ(record.size(), kColumns.size());
  EXPECT_LT(all.size(), 1u + 40u * 6u) << "the run was not stopped";
  std::size_t copiesMade = 0;
  for (const auto& entry : fs::directory_iterator(copies)) {
    EXPECT_EQ(entry.path().extension(), ".TextGrid") << entry.path();
    EXPECT_NO_THROW(corpus::readTextGrid(entry.path().string())) << entry.path();
    ++copiesMade;
  }
  EXPECT_GE(copiesMade, 1u);
  // Copies of the recordings in the table, and of no others.
  std::vector<std::string> inTable;
  for (std::size_t i = 1; i < all.size(); ++i) {
    const std::string name = fs::path(all[i][0]).stem().string();
    if (inTable.empty() || inTable.back() != name) inTable.push_back(name);
  }
  std::vector<std::string> copied;
  for (const auto& entry : fs::directory_iterator(copies))
    copied.push_back(entry.path().stem().string());
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, inTable);
  EXPECT_THAT(run.err, HasSubstr("vowelstart-corpus: interrupted: the table holds the rows of " +
                                 std::to_string(inTable.size()) +
                                 " of 40 recordings, each whole; --resume goes on from there\n"));
}

// --resume after a run cut short anywhere (inside the header, at a
// recording's end, inside a row, in the last line end) writes the table an
// uninterrupted run writes, and the TextGrid copies the cut run lacked.
TEST(CorpusResume, GoesOnToTheTableOfAWholeRun) {
  Corpus corpus;
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) corpus.addExample(name);
  corpus.addExample("d.wav", textGrid(kExampleSeconds, {{"words", kExamplePhones}}));
  const fs::path whole = corpus.out() / "whole.csv";
  ASSERT_EQ(runCorpus({"-o", whole.string(), "--textgrids", (corpus.out() / "whole").string(),
                       corpus.root().string()})
                .status,
            1);  // d.wav has no phones tier: its error row
  const std::string table = readFile(whole);
  const std::size_t header = table.find("\r\n") + 2;
  const std::size_t b = table.rfind("\r\n", table.find((corpus.root() / "b.wav").string())) + 2;
  const std::size_t c = table.rfind("\r\n", table.find((corpus.root() / "c.wav").string())) + 2;
  const std::size_t d = table.rfind("\r\n", table.find((corpus.root() / "d.wav").string())) + 2;
  for (const std::size_t cut :
       {std::size_t{0}, header - 3, header, b, b + 40, c - 1, c, table.size() - 1, table.size()}) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    const fs::path resumed = corpus.out() / "resumed.csv";
    const fs::path copies = corpus.out() / "copies";
    fs::remove_all(copies);
    writeFile(resumed, table.substr(0, cut));
    const ProcessRun run = runCorpus({"--resume", "-o", resumed.string(), "--textgrids",
                                      copies.string(), corpus.root().string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr("18 of 18 vowels measured, in 4 recordings; 1 recording not "
                                   "measured at all"));
    EXPECT_EQ(readFile(resumed), table);
    // Copies of the recordings the cut table lacked, as the whole run made them.
    for (const char* name : {"a", "b", "c", "d"}) {
      const fs::path copy = copies / (std::string(name) + ".TextGrid");
      const std::map<std::string, std::size_t> heldFrom = {
          {"a", b}, {"b", c}, {"c", d}, {"d", table.size()}};
      const bool held = cut >= heldFrom.at(name);
      EXPECT_EQ(fs::exists(copy), !held) << name;
      if (!held) {
        EXPECT_EQ(readFile(copy), readFile(corpus.out() / "whole" / copy.filename()));
      }
    }
  }
}

TEST(CorpusResume, RefusesATableOfAnotherRunAndNeedsAFile) {
  Corpus corpus;
  corpus.addExample("a.wav");
  const fs::path other = corpus.out() / "other.csv";
  const std::string foreign =
      "wav,textgrid,tier,item,label,start,end,point,onset,status,message\r\n"
      "elsewhere.wav,,,,,,,1,0.5,ok,\r\n";
  writeFile(other, foreign);
  const ProcessRun run = runCorpus({"--resume", "-o", other.string(), corpus.root().string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vowelstart-corpus: --resume: " + other.string() +
                         " holds rows that this run would not write: is it the table of another "
                         "corpus, or of other options?\n");
  EXPECT_EQ(readFile(other), foreign);
  EXPECT_EQ(runCorpus({"--resume", corpus.root().string()}).status, 2);
}

// --- outputs -------------------------------------------------------------------

TEST(CorpusOutput, AFailedWriteOfTheTableFailsTheRun) {
  Corpus corpus;
  corpus.addExample("a.wav");
  const ProcessRun run = runCorpus({"-o", "/dev/full", corpus.root().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "vowelstart-corpus: cannot write the table to /dev/full: No space left on device\n");
}

TEST(CorpusOutput, ATextGridThatCannotBeWrittenFailsTheRunButNotTheRows) {
  Corpus corpus;
  corpus.addExample("a.wav");
  writeFile(corpus.out() / "file", "");
  const ProcessRun run = runCorpus(
      {"--textgrids", (corpus.out() / "file" / "copies").string(), corpus.root().string()});
  EXPECT_EQ(run.status, 1);
  for (const Row& row : rows(run.out)) EXPECT_EQ(row["status"], "ok");
  EXPECT_THAT(run.err, HasSubstr((corpus.out() / "file" / "copies" / "a.TextGrid").string()));
  EXPECT_THAT(run.err, HasSubstr("1 TextGrid copy not written"));
}

TEST(CorpusOutput, ARunThatWouldWriteOverItsInputsIsRefused) {
  Corpus corpus;
  corpus.addExample("a.wav");
  const std::string root = corpus.root().string();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--textgrids", root, root},
        std::vector<std::string>{"-o", (corpus.root() / "a.TextGrid").string(), root},
        std::vector<std::string>{"--textgrids", root + "/../corpus/.", root},
        std::vector<std::string>{"--report", (corpus.root() / "a.wav").string(), root},
        std::vector<std::string>{"--report", (corpus.out() / "t").string(), "-o",
                                 (corpus.out() / "t").string(), root}}) {
    const ProcessRun run = runCorpus(args);
    EXPECT_EQ(run.status, 2) << args[1];
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(readFile(corpus.root() / "a.TextGrid"), kExampleGrid);
}

// --- the report ------------------------------------------------------------------

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The rows, the table, the messages and the TextGrid copies are those of a
// run without --report, with and without -r; the page has a card per row.
TEST(CorpusReport, LeavesEverythingElseAsWithoutIt) {
  Corpus corpus;
  corpus.addExample("anna/a.wav");
  corpus.addExample("ben/b.wav");
  corpus.add("ben/c.wav", "not a recording");
  corpus.add("ben/c.TextGrid", kExampleGrid);
  for (const std::vector<std::string>& settings :
       {std::vector<std::string>{}, std::vector<std::string>{"-r", "-l", "1024", "-t", "0.6"}}) {
    const auto runWith = [&](const std::string& name, bool report) {
      std::vector<std::string> args = settings;
      for (const std::string& arg :
           {std::string("--textgrids"), (corpus.out() / name).string(), corpus.root().string()})
        args.push_back(arg);
      if (report) {
        args.insert(args.begin(), (corpus.out() / (name + ".html")).string());
        args.insert(args.begin(), "--report");
      }
      return runCorpus(args);
    };
    const ProcessRun plain = runWith("plain", false);
    const ProcessRun reported = runWith("reported", true);
    EXPECT_EQ(reported.status, plain.status);
    EXPECT_EQ(plain.status, 1);  // c.wav's rows
    EXPECT_EQ(reported.out, plain.out);
    EXPECT_EQ(reported.err, plain.err);
    for (const char* copy : {"anna/a.TextGrid", "ben/b.TextGrid"})
      EXPECT_EQ(readFile(corpus.out() / "reported" / copy),
                readFile(corpus.out() / "plain" / copy));

    const std::string page = readFile(corpus.out() / "reported.html");
    const std::vector<Row> table = rows(plain.out);
    ASSERT_EQ(table.size(), 18u);
    EXPECT_EQ(occurrences(page, "<div class=\"card\""), 12u);
    EXPECT_EQ(occurrences(page, "<div class=\"card error\""), 6u);
    for (const Row& row : table) {
      if (row["status"] == "ok") {
        EXPECT_THAT(page, HasSubstr("data-onset=\"" + row["onset"] + "\""));
      }
    }
    EXPECT_EQ(occurrences(page, "data-found="), settings.empty() ? 0u : 12u);
  }
  EXPECT_EQ(namesIn(corpus.out()),
            (std::vector<std::string>{"corpus", "plain", "reported", "reported.html"}));
}

// --report-limit N: the error rows, then the onsets farthest from their
// interval's start, N cards in all, in the table's order; the table is whole.
TEST(CorpusReport, ALimitKeepsTheMostDoubtful) {
  Corpus corpus;
  corpus.addExample("anna/a.wav");
  corpus.addExample("ben/b.wav");
  corpus.add("ben/c.wav", "not a recording");
  corpus.add("ben/c.TextGrid", kExampleGrid);
  const fs::path page = corpus.out() / "report.html";
  const ProcessRun run =
      runCorpus({"--report", page.string(), "--report-limit", "9", corpus.root().string()});
  const std::vector<Row> table = rows(run.out);
  ASSERT_EQ(table.size(), 18u);
  const std::string html = readFile(page);
  EXPECT_EQ(occurrences(html, "<div class=\"card error\""), 6u);
  EXPECT_EQ(occurrences(html, "<div class=\"card\""), 3u);
  EXPECT_THAT(html, HasSubstr("<div id=\"left-out\" data-count=\"9\""));
  const auto cardOf = [](const Row& row) {
    return "data-wav=\"" + row["wav"] + "\" data-item=\"" + row["item"] + "\" data-onset=\"" +
           row["onset"] + "\"";
  };
  std::vector<std::pair<double, std::string>> distances;
  for (const Row& row : table) {
    if (row["status"] == "ok")
      distances.emplace_back(std::fabs(std::stod(row["onset"]) - std::stod(row["start"])),
                             cardOf(row));
  }
  std::sort(distances.rbegin(), distances.rend());
  // The two recordings are alike: a tie across the cut keeps either.
  for (const auto& [distance, card] : distances) {
    if (distance > distances[3].first) {
      EXPECT_EQ(occurrences(html, card), 1u) << card;
    }
    if (distance < distances[2].first) {
      EXPECT_EQ(occurrences(html, card), 0u) << card;
    }
  }
  // In the table's order.
  std::size_t last = 0;
  for (const Row& row : table) {
    const std::size_t at = html.find(cardOf(row));
    if (row["status"] != "ok" || at == std::string::npos) continue;
    EXPECT_GT(at, last);
    last = at;
  }
}

// --marks: the page's exported marks laid on the table, as a column or to
// drop the rows so marked; marks of another table are refused.
TEST(CorpusMarks, ListOrDropTheMarkedRows) {
  Corpus corpus;
  corpus.addExample("anna/a.wav");
  const fs::path table = corpus.out() / "table.csv";
  ASSERT_EQ(runCorpus({"-o", table.string(), corpus.root().string()}).status, 0);
  const std::vector<Row> rowsRun = rows(readFile(table));
  ASSERT_EQ(rowsRun.size(), 6u);
  const fs::path marks = corpus.out() / "marks.csv";
  const auto markOf = [&](std::size_t i, const std::string& mark) {
    return rowsRun[i]["wav"] + "," + rowsRun[i]["item"] + "," + rowsRun[i]["onset"] + "," + mark +
           "\r\n";
  };
  writeFile(marks, "wav,item,onset,mark\r\n" + markOf(1, "wrong") + markOf(2, "unsure") +
                       markOf(4, "wrong") + markOf(5, "right"));

  const ProcessRun listed = runCorpus({"--marks", marks.string(), table.string()});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::vector<Row> withMarks = rows(listed.out);
  ASSERT_EQ(withMarks.size(), 6u);
  const std::vector<std::string> expected = {"", "wrong", "unsure", "", "wrong", "right"};
  for (std::size_t i = 0; i < withMarks.size(); ++i) {
    EXPECT_EQ(withMarks[i]["mark"], expected[i]) << i;
    EXPECT_EQ(withMarks[i]["onset"], rowsRun[i]["onset"]) << i;
  }

  const ProcessRun dropped =
      runCorpus({"--marks", marks.string(), "--drop", "wrong,unsure", table.string()});
  EXPECT_EQ(dropped.status, 0) << dropped.err;
  const std::string whole = readFile(table);
  EXPECT_EQ(dropped.out.substr(0, dropped.out.find('\n')), whole.substr(0, whole.find('\n')));
  const std::vector<Row> kept = rows(dropped.out);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0]["item"], rowsRun[0]["item"]);
  EXPECT_EQ(kept[1]["item"], rowsRun[3]["item"]);
  EXPECT_EQ(kept[2]["item"], rowsRun[5]["item"]);

  writeFile(marks, "wav,item,onset,mark\r\nelse.wav,3,0.5,wrong\r\n");
  const ProcessRun other = runCorpus({"--marks", marks.string(), table.string()});
  EXPECT_EQ(other.status, 1);
  EXPECT_THAT(other.err, HasSubstr(marks.string() + ":2: no row of " + table.string()));
  EXPECT_EQ(other.out, "");
}

// SIGINT halfway: no page at all, and nothing of one left in its folder.
TEST(CorpusReport, AnInterruptedRunLeavesNone) {
  Corpus corpus;
  const std::string longWav = repeatedExample(10);
  for (int i = 0; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "r%02d.wav", i);
    corpus.add(name, longWav);
    corpus.add(fs::path(name).replace_extension(".TextGrid").string(), kExampleGrid);
  }
  const fs::path pages = corpus.out() / "pages";
  fs::create_directories(pages);
  const fs::path table = corpus.out() / "table.csv";
  ProcessOptions options;
  options.whileRunning = [&](pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code error;
      if (fs::file_size(table, error) > 1000 && !error) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGINT);
  };
  const ProcessRun run = runCorpus({"-j", "2", "-o", table.string(), "--report",
                                    (pages / "report.html").string(), corpus.root().string()},
                                   options);
  EXPECT_EQ(run.signal, SIGINT) << "status " << run.status << ": " << run.err;
  EXPECT_LT(records(readFile(table)).size(), 1u + 40u * 6u) << "the run was not stopped";
  EXPECT_THAT(namesIn(pages), IsEmpty());
}

TEST(CorpusReport, OneThatCannotBeWrittenFailsTheRunButNotTheRows) {
  Corpus corpus;
  corpus.addExample("a.wav");
  // A folder where no file can be made, even by root: found only when the
  // page is written.
  const fs::path page = fs::path("/proc") / "report.html";
  const ProcessRun run = runCorpus({"--report", page.string(), corpus.root().string()});
  EXPECT_EQ(run.status, 1);
  const std::vector<Row> table = rows(run.out);
  EXPECT_EQ(table.size(), 6u);
  for (const Row& row : table) EXPECT_EQ(row["status"], "ok");
  EXPECT_THAT(run.err, HasSubstr(page.string()));
  EXPECT_THAT(run.err, HasSubstr("6 of 6 vowels measured, in 1 recording; the report not written"));
  EXPECT_EQ(namesIn(corpus.out()), (std::vector<std::string>{"corpus"}));
}

// A folder that is not there is told before any work.
// A report path that names a folder, a named pipe or a device is refused
// before any work, and left as it was; a link is written through, and stays
// a link.
TEST(CorpusReport, APathThatIsNoFileIsRefusedFirstAndALinkWrittenThrough) {
  Corpus corpus;
  corpus.addExample("a.wav");
  const fs::path pipe = corpus.out() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path folder = corpus.out() / "folder";
  fs::create_directories(folder);
  for (const auto& [path, why] : {std::pair{pipe, std::string("it is not a regular file")},
                                  std::pair{folder, std::string("it is a folder")}}) {
    const ProcessRun run = runCorpus({"--report", path.string(), corpus.root().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vowelstart-corpus: cannot write the report to " + path.string() + ": " + why + "\n");
  }
  EXPECT_TRUE(fs::is_fifo(pipe));

  const fs::path page = corpus.out() / "page.html";
  const fs::path link = corpus.out() / "link.html";
  writeFile(page, "old");
  fs::create_symlink(page.filename(), link);
  EXPECT_EQ(runCorpus({"--report", link.string(), corpus.root().string()}).status, 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_THAT(readFile(page), HasSubstr("<html"));
}

TEST(CorpusReport, OneInAFolderThatIsNotThereIsRefusedFirst) {
  Corpus corpus;
  corpus.addExample("a.wav");
  const fs::path folder = corpus.out() / "no such folder";
  const ProcessRun run =
      runCorpus({"--report", (folder / "report.html").string(), corpus.root().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vowelstart-corpus: cannot write the report to " +
                         (folder / "report.html").string() + ": no folder " + folder.string() +
                         "\n");
}

TEST(CorpusOutput, AnUnusableCommandLineDoesNothingButSayWhy) {
  const ProcessRun run = runCorpus({"-j", "none", "somewhere"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vowelstart-corpus: -j needs a whole number, not 'none'\nTry '" +
                         kProgram.string() + " --help' for more information.\n");
  const ProcessRun unknown = runCorpus({"--bogus", "somewhere"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "vowelstart-corpus: unknown option --bogus\nTry '" + kProgram.string() +
                             " --help' for more information.\n");
}

// A run that measures nothing never passes for success: an empty or
// mistyped folder, or TextGrids without the tier asked for, end with status
// 1 and say so; only a shard that holds none of the recordings found is done.
TEST(CorpusStatus, NothingMeasuredIsNeverSuccess) {
  Corpus corpus;
  fs::create_directories(corpus.root());
  const ProcessRun empty = runCorpus({corpus.root().string()});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(records(empty.out).size(), 1u);  // the header alone
  EXPECT_EQ(empty.err, "vowelstart-corpus: no recording found in " + corpus.root().string() +
                           ": a recording is a .wav, .flac or other file that --help lists, with "
                           "the TextGrid of the same name beside it\n");

  corpus.addExample("a.wav", textGrid(kExampleSeconds, {{"words", kExamplePhones}}));
  const ProcessRun noTier = runCorpus({corpus.root().string()});
  EXPECT_EQ(noTier.status, 1);
  EXPECT_THAT(noTier.err, HasSubstr("vowelstart-corpus: 0 of 0 vowels measured, in 1 recording; 1 "
                                    "recording not measured at all\n"));

  const ProcessRun emptyShard =
      runCorpus({"--shard", "2/2", "--tier", "words", corpus.root().string()});
  EXPECT_EQ(emptyShard.status, 0) << emptyShard.err;
  EXPECT_THAT(emptyShard.err, HasSubstr("0 of 0 vowels measured, in 0 recordings"));
  const ProcessRun measured = runCorpus({"--tier", "words", corpus.root().string()});
  EXPECT_EQ(measured.status, 0) << measured.err;
}

// --textgrid pairs one WAV with a TextGrid kept anywhere, under any name:
// the rows are those of the pair side by side, and the copy takes the
// TextGrid's name.
TEST(CorpusSingle, ATextGridNamedForOneWavIsMeasuredAsItsNeighbourWouldBe) {
  Corpus corpus;
  corpus.addExample("side/a.wav");
  corpus.add("elsewhere/notes.TextGrid", kExampleGrid);
  corpus.addExample("plain/a.wav", "");
  const fs::path copies = corpus.out() / "copies";
  const ProcessRun beside = runCorpus({(corpus.root() / "side/a.wav").string()});
  const ProcessRun named =
      runCorpus({"--textgrid", (corpus.root() / "elsewhere/notes.TextGrid").string(), "--textgrids",
                 copies.string(), (corpus.root() / "plain/a.wav").string()});
  ASSERT_EQ(named.status, 0) << named.err;
  const std::vector<Row> expected = rows(beside.out);
  const std::vector<Row> got = rows(named.out);
  ASSERT_EQ(got.size(), 6u);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i]["onset"], expected[i]["onset"]);
    EXPECT_EQ(got[i]["textgrid"], (corpus.root() / "elsewhere/notes.TextGrid").string());
  }
  const corpus::TextGrid copy = corpus::readTextGrid((copies / "notes.TextGrid").string());
  ASSERT_EQ(copy.tiers.size(), 2u);
  EXPECT_EQ(copy.tiers[1].name, "vowel onset");

  // A TextGrid that is not there gives error rows, as a missing one does.
  const ProcessRun missing = runCorpus({"--textgrid", (corpus.out() / "none.TextGrid").string(),
                                        (corpus.root() / "plain/a.wav").string()});
  EXPECT_EQ(missing.status, 1);
  ASSERT_EQ(rows(missing.out).size(), 1u);
  EXPECT_THAT(rows(missing.out)[0]["message"], HasSubstr("none.TextGrid"));
  // A folder is no WAV file.
  const ProcessRun folder =
      runCorpus({"--textgrid", (corpus.root() / "elsewhere/notes.TextGrid").string(),
                 corpus.root().string()});
  EXPECT_EQ(folder.status, 2);
  EXPECT_THAT(folder.err, HasSubstr("is a folder"));
}

// --count tells how many recordings a run would measure, and does nothing else.
TEST(CorpusCount, PrintsTheRecordingsOfTheRunAndWritesNothing) {
  Corpus corpus;
  for (const char* name : {"a.wav", "b/c.wav", "b/d.wav"}) corpus.addExample(name);
  corpus.addExample("e.wav", "");  // counted: the run would give it an error row
  const fs::path copies = corpus.out() / "copies";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  for (const Case& c :
       {Case{{}, "4\n"}, Case{{"--shard", "2/3"}, "1\n"}, Case{{"--shard", "1/3"}, "2\n"}}) {
    std::vector<std::string> args = {"--count", "--textgrids", copies.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(corpus.root().string());
    const ProcessRun run = runCorpus(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << c.args.size();
  }
  EXPECT_FALSE(fs::exists(copies));
}

// --- the TextGrids, read by Praat --------------------------------------------

// What Praat's dump script prints: one tab-separated line per grid, tier,
// interval and point.
std::vector<std::vector<std::string>> praatDump(const fs::path& textGrid) {
  const ProcessRun run =
      runProcess("praat", {"--no-pref-files", "--run", PRAAT_DUMP_SCRIPT, textGrid.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::vector<std::string>> lines;
  std::istringstream text(run.out);
  for (std::string line; std::getline(text, line);) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    lines.push_back(cells);
  }
  return lines;
}

TEST(CorpusPraat, ReadsTheCopiesWithEveryTierAndOnePointPerOnset) {
  if (runProcess("praat", {"--version"}).status != 0) {
    if (std::getenv("CI")) FAIL() << "praat is required in CI (scripts/install-test-deps.sh)";
    GTEST_SKIP() << "praat not found";
  }
  Corpus corpus;
  corpus.addExample("sub/a.wav", textGrid(kExampleSeconds, {{"words", {{0, 3.04, "ah ma"}}},
                                                            {"phones", kExamplePhones}}));
  const fs::path copies = corpus.out() / "copies";
  const ProcessRun run =
      runCorpus({"--textgrids", copies.string(), "--onset-tier", "onset", corpus.root().string()});
  ASSERT_EQ(run.status, 0) << run.err;

  const auto input = praatDump(corpus.root() / "sub/a.TextGrid");
  const auto copy = praatDump(copies / "sub/a.TextGrid");
  ASSERT_GT(copy.size(), input.size());
  // The input's tiers unchanged, then the onsets' point tier.
  EXPECT_EQ(std::vector(copy.begin(), copy.begin() + static_cast<long>(input.size())), input);
  ASSERT_EQ(copy[input.size()], (std::vector<std::string>{"TextTier", "3", "onset"}));
  const std::vector<Row> table = rows(run.out);
  ASSERT_EQ(copy.size(), input.size() + 1 + table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::vector<std::string>& point = copy[input.size() + 1 + i];
    ASSERT_EQ(point.size(), 4u);
    EXPECT_EQ(point[1], std::to_string(i + 1));
    EXPECT_NEAR(corpus::parseDecimal(point[2]).value_or(-1),
                corpus::parseDecimal(table[i]["onset"]).value_or(-2), 5e-7);
    EXPECT_EQ(point[3], table[i]["label"]);
  }
}

}  // namespace
}  // namespace vowelstart
