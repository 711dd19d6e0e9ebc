#include "corpus_cli/corpus_run.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/one_line.h"
#include "common/run_failure.h"
#include "corpus/discover.h"
#include "corpus/error.h"
#include "corpus/file_write.h"
#include "corpus/points.h"
#include "corpus/text.h"
#include "corpus/textgrid.h"
#include "corpus_cli/corpus_options.h"
#include "corpus_cli/join.h"
#include "corpus_cli/measure.h"
#include "corpus_cli/platform.h"
#include "corpus_cli/progress.h"
#include "corpus_cli/report.h"
#include "corpus_cli/table.h"
#include "process/termination.h"

namespace vowelstart {
namespace {

constexpr char kProgramName[] = "vowelstart-corpus";

using corpus::RecordingRows;
using corpus::RowStatus;

// Ends the run before any work: one line, the status given.
struct Refused {
  std::string message;
  int status;
  bool showUsage = false;
};

// What there is to measure: the recordings, each with its way to its rows.
struct Work {
  std::vector<corpus::Recording> recordings;     // TextGrid input
  std::optional<corpus::PointsFile> pointsFile;  // --points input
  std::vector<std::string> extraColumns;         // carried from the points file
  std::vector<std::string> notes;                // from the search for recordings
  std::size_t size() const {
    return pointsFile ? pointsFile->recordings.size() : recordings.size();
  }
};

Work findWork(const CorpusOptions& options) {
  Work work;
  try {
    if (options.pointsFile) {
      work.pointsFile = corpus::readPointsFile(*options.pointsFile);
      work.extraColumns = work.pointsFile->extraColumns;
    } else {
      if (options.textgrid && std::filesystem::is_directory(corpus::pathFromUtf8(options.paths[0])))
        throw Refused{"--textgrid needs a recording, and " + options.paths[0] + " is a folder", 2,
                      true};
      corpus::Corpus found = corpus::discoverCorpus(options.paths);
      work.recordings = std::move(found.recordings);
      work.notes = std::move(found.notes);
      if (options.textgrid) {
        // One recording, paired with the TextGrid named instead of a
        // neighbour: a TextGrid kept elsewhere, a long recording left where it is.
        for (corpus::Recording& recording : work.recordings) {
          recording.textgrid = *options.textgrid;
          recording.textgridRelative =
              corpus::utf8FromPath(corpus::pathFromUtf8(*options.textgrid).filename());
          recording.problem.clear();
        }
        work.notes.clear();
      }
    }
  } catch (const corpus::CorpusError& error) {
    throw Refused{error.what(), 2, !options.pointsFile};
  }
  // The shard's recordings, by their place among all of them.
  const auto keep = [&](auto& items) {
    std::size_t position = 0;
    std::erase_if(items, [&](const auto&) { return !options.shard.takes(++position); });
  };
  if (work.pointsFile) {
    keep(work.pointsFile->recordings);
  } else {
    keep(work.recordings);
  }
  return work;
}

std::string copyPath(const CorpusOptions& options, const std::string& relative) {
  return corpus::utf8FromPath(corpus::pathFromUtf8(*options.textgrids) /
                              corpus::pathFromUtf8(relative));
}

// Nothing the run writes may land on what it reads.
void refuseOverwrites(const CorpusOptions& options, const Work& work) {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  if (options.pointsFile) inputs.push_back(*options.pointsFile);
  for (const corpus::Recording& recording : work.recordings) {
    inputs.push_back(recording.wav);
    if (!recording.textgrid.empty()) {
      inputs.push_back(recording.textgrid);
      if (options.textgrids) outputs.push_back(copyPath(options, recording.textgridRelative));
    }
  }
  if (work.pointsFile) {
    for (const RecordingRows& recording : work.pointsFile->recordings)
      inputs.push_back(recording.wav);
  }
  if (options.output) outputs.push_back(*options.output);
  if (options.report) outputs.push_back(*options.report);
  if (auto overwrite = corpus::findOverwrite(inputs, outputs)) throw Refused{*overwrite, 2};
}

// The page is written at the end of the run: a folder that is not there is
// told before the work, not after it.
void refuseReportWithoutFolder(const std::string& report) {
  const std::filesystem::path folder = corpus::pathFromUtf8(report).parent_path();
  std::error_code error;
  if (!folder.empty() && !std::filesystem::is_directory(folder, error))
    throw Refused{
        "cannot write the report to " + report + ": no folder " + corpus::utf8FromPath(folder), 1};
}

// One recording's outcome, handed from its worker to the table.
struct Outcome {
  RecordingRows rows;
  std::vector<std::string> problems;  // output failures and warnings, one line each
  bool copyFailed = false;
  std::string cards;  // the rows' cards for --report
};

// The TextGrid's copy with the onsets as a point tier, each labelled with
// its vowel's label.
void writeCopy(const CorpusOptions& options, RecordingRows& rows,
               const std::vector<std::optional<MeasuredStart>>& starts, Outcome& outcome) {
  if (!options.textgrids || !rows.grid) return;
  std::vector<corpus::LabelledPoint> points;
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    if (starts[i]) points.push_back({starts[i]->startSec, rows.rows[i].label});
  }
  const std::string path = copyPath(options, rows.textgridRelative);
  try {
    corpus::TextGrid copy = *rows.grid;
    const std::size_t merged = corpus::addPointTier(copy, std::move(points), options.onsetTier);
    if (merged > 0)
      outcome.problems.push_back(
          "warning: " + path + ": " + std::to_string(merged) +
          (merged == 1 ? " onset fell on the time of another and shares its point"
                       : " onsets fell on the times of others and share their points"));
    std::error_code ignored;
    std::filesystem::create_directories(corpus::pathFromUtf8(path).parent_path(), ignored);
    corpus::writeTextGrid(path, copy);
  } catch (const corpus::CorpusError& error) {
    outcome.problems.push_back(error.what());
    outcome.copyFailed = true;
  }
}

// The table's destination: standard output or -o FILE, every write checked.
class Table {
 public:
  Table(const CorpusOptions& options, bool outputWasClosed)
      : name_(options.output ? *options.output : "standard output") {
    if (!options.output) {
      file_ = stdout;
      if (outputWasClosed) error_ = EBADF;
      return;
    }
    file_ = std::fopen(options.output->c_str(), "wb");
    if (!file_) throw Refused{"cannot create " + name_ + ": " + std::strerror(errno), 1};
    owned_ = true;
  }
  ~Table() {
    if (owned_ && file_) std::fclose(file_);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // False once anything failed to reach the file.
  bool write(const std::string& record) {
    if (error_ == 0 && std::fwrite(record.data(), 1, record.size(), file_) != record.size())
      error_ = errno != 0 ? errno : EIO;
    return error_ == 0;
  }

  bool failed() const { return error_ != 0; }

  // Flushed and closed (once); the failure's line, if any.
  std::optional<std::string> finish() {
    if (file_) {
      if (error_ == 0 && std::fflush(file_) != 0) error_ = errno;
      if (error_ == 0 && std::ferror(file_)) error_ = EIO;
      if (std::fclose(file_) != 0 && error_ == 0) error_ = errno;
      file_ = nullptr;
    }
    if (error_ == 0) return std::nullopt;
    return "cannot write the table to " + name_ + ": " + std::strerror(error_);
  }

 private:
  std::string name_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  int error_ = 0;
};

// The recordings shared among workers, their outcomes handed back in any
// order and taken in the table's; and the parts of a long recording, which
// any free worker takes up.
class Workers : public PartsRunner {
 public:
  Workers(const CorpusOptions& options, const Work& work, const TerminationWatch& watch)
      : options_(options), work_(work), watch_(watch), outcomes_(work.size()) {}

  ~Workers() override { stopAndJoin(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void start(unsigned count) {
    count_ = count;
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
  }

  unsigned workers() const override { return count_; }

  void runAll(std::vector<Part> parts, Measurer& caller) override {
    Group group;
    group.left = parts.size();
    {
      std::lock_guard lock(mutex_);
      for (Part& part : parts) queue_.push_back({std::move(part), &group});
    }
    changed_.notify_all();
    std::unique_lock lock(mutex_);
    while (group.left > 0) {
      // The caller works too, on any waiting part: never idle while a part
      // of its own might wait behind someone else's.
      if (!queue_.empty()) {
        runOneLocked(lock, caller);
      } else {
        changed_.wait(lock);
      }
    }
    if (group.error) std::rethrow_exception(group.error);
  }

  // Recording i's outcome once it is there; nothing when the work stopped
  // first (a signal, or a failure).
  std::optional<Outcome> take(std::size_t i) {
    std::unique_lock lock(mutex_);
    while (!outcomes_[i] && !stopped_) {
      // Looks at the watch now and then: a signal stops the work.
      changed_.wait_for(lock, std::chrono::milliseconds(100));
      if (watch_.signal()) stopped_ = true;
    }
    if (!outcomes_[i]) return std::nullopt;
    std::optional<Outcome> outcome = std::move(outcomes_[i]);
    outcomes_[i].reset();
    return outcome;
  }

  void stopAndJoin() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  // The first failure a worker could not turn into rows (memory, say).
  std::optional<std::string> failure() {
    std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  struct Group {
    std::size_t left = 0;
    std::exception_ptr error;
  };
  struct Queued {
    Part part;
    Group* group;
  };

  // Runs the first waiting part with `worker`, the lock released meanwhile.
  void runOneLocked(std::unique_lock<std::mutex>& lock, Measurer& worker) {
    Queued queued = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::exception_ptr error;
    try {
      queued.part(worker);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !queued.group->error) queued.group->error = error;
    --queued.group->left;
    changed_.notify_all();
  }

  RecordingRows rowsOf(std::size_t i) const {
    if (work_.pointsFile) return work_.pointsFile->recordings[i];
    return corpus::rowsFromRecording(work_.recordings[i], options_.choice);
  }

  // The next recording to measure, or nothing once there is none; meanwhile
  // the parts that others hand out.
  std::optional<std::size_t> nextRecording(Measurer& measurer) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopped_ || watch_.signal()) return std::nullopt;
      if (!queue_.empty()) {
        runOneLocked(lock, measurer);
        continue;
      }
      if (next_ < outcomes_.size()) return next_++;
      // Nothing to start: stay for the parts of recordings still measured.
      if (finished_ == outcomes_.size()) return std::nullopt;
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
  }

  void work() {
    try {
      Measurer measurer(options_.features, options_.search, options_.refine, options_.refinement,
                        options_.toolDir, &watch_, this);
      while (const std::optional<std::size_t> i = nextRecording(measurer)) {
        Outcome outcome;
        outcome.rows = rowsOf(*i);
        RecordingSamples samples;
        const std::vector<std::optional<MeasuredStart>> starts =
            measurer.measure(outcome.rows, options_.report ? &samples : nullptr);
        writeCopy(options_, outcome.rows, starts, outcome);
        if (options_.report)
          outcome.cards = reportCards(outcome.rows, starts, options_.refine, samples);
        std::lock_guard lock(mutex_);
        outcomes_[*i] = std::move(outcome);
        ++finished_;
        changed_.notify_all();
      }
    } catch (const Interrupted&) {
      // The watch has the signal; the table's side sees it.
    } catch (const std::bad_alloc&) {
      fail("out of memory");
    } catch (const std::exception& error) {
      fail(error.what());
    }
  }

  void fail(const std::string& message) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = message;
    stopped_ = true;
    changed_.notify_all();
  }

  const CorpusOptions& options_;
  const Work& work_;
  const TerminationWatch& watch_;
  unsigned count_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<Outcome>> outcomes_;
  std::size_t next_ = 0;
  std::size_t finished_ = 0;
  std::deque<Queued> queue_;
  bool stopped_ = false;
  std::optional<std::string> failure_;
  std::vector<std::thread> threads_;
};

// One line on standard error for a recording's failed rows: the first
// message, naming the recording when it does not already.
std::string errorLine(const RecordingRows& rows, std::size_t failed) {
  std::string first;
  for (const corpus::VowelRow& row : rows.rows) {
    if (row.status == RowStatus::Error) {
      first = row.message;
      break;
    }
  }
  std::string line = first.rfind(rows.wav + ":", 0) == 0 || first.rfind(rows.textgrid + ":", 0) == 0
                         ? first
                         : rows.wav + ": " + first;
  if (failed > 1) line += " (and " + std::to_string(failed - 1) + " more rows)";
  return line;
}

std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

struct Totals {
  std::size_t recordings = 0;
  std::size_t vowels = 0;
  std::size_t failedVowels = 0;
  std::size_t failedRecordings = 0;
  std::size_t failedCopies = 0;
  bool tierFound = false;
  bool reportFailed = false;
};

// --join: the shards' tables as one, written as a run writes its table.
int join(const CorpusOptions& options, bool outputWasClosed) {
  std::string joined;
  try {
    joined = joinTables(options.paths);
  } catch (const corpus::CorpusError& error) {
    throw Refused{error.what(), 1};
  }
  if (options.output) {
    std::vector<std::string> inputs = options.paths;
    if (auto overwrite = corpus::findOverwrite(inputs, {*options.output}))
      throw Refused{*overwrite, 2};
  }
  Table table(options, outputWasClosed);
  table.write(joined);
  if (const std::optional<std::string> failure = table.finish()) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, escapeControlCharacters(*failure).c_str());
    return 1;
  }
  return 0;
}

int run(const std::vector<std::string>& args, bool outputWasClosed) {
  const std::string programName = args.empty() ? kProgramName : args[0];
  const ParsedCorpusOptions parsed = parseCorpusOptions(args);
  if (parsed.help || parsed.version) {
    if (parsed.help) {
      writeCorpusUsage(stdout, programName);
    } else {
      std::printf("%s %s\n", kProgramName, VOWELSTART_VERSION);
    }
    if (outputWasClosed || std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
    return 0;
  }
  if (parsed.problem) throw Refused{*parsed.problem, 2, true};
  const CorpusOptions& options = parsed.options;
  if (options.join) return join(options, outputWasClosed);
  try {
    // The tools would refuse such parameters for every recording.
    InProcessFeatures check(options.features);
  } catch (const RunFailure& failure) {
    throw Refused{failure.what(), 2, true};
  }

  const Work work = findWork(options);
  if (options.count) {
    std::printf("%zu\n", work.size());
    if (outputWasClosed || std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
    return 0;
  }
  refuseOverwrites(options, work);
  if (options.report) refuseReportWithoutFolder(*options.report);
  Table table(options, outputWasClosed);

  const bool showProgress =
      options.progress == ProgressMode::on ||
      (options.progress == ProgressMode::automatic && standardErrorIsTerminal());
  ProgressLine progress(stderr, showProgress, work.size());
  const auto say = [&](const std::string& line) {
    progress.message(std::string(kProgramName) + ": " + escapeControlCharacters(line));
  };
  for (const std::string& note : work.notes) say("warning: " + note);

  Totals totals;
  int interruption = 0;
  std::optional<std::string> failure;
  // The report page as far as the cards of the recordings taken so far.
  std::string page = options.report ? reportPageHead() : std::string();
  {
    const TerminationWatch watch;
    table.write(tableHeader(work.extraColumns));
    Workers workers(options, work, watch);
    // As many workers as processors, even for fewer recordings: one long
    // recording's parts keep them all busy.
    workers.start(options.jobs > 0 ? options.jobs : usableProcessors());
    for (std::size_t i = 0; i < work.size(); ++i) {
      std::optional<Outcome> outcome = workers.take(i);
      if (!outcome) break;
      const RecordingRows& rows = outcome->rows;
      std::size_t failed = 0;
      for (const corpus::VowelRow& row : rows.rows) {
        table.write(tableRecord(row));
        if (row.status != RowStatus::Ok) ++failed;
      }
      if (table.failed()) break;
      if (options.report) page += outcome->cards;
      for (const std::string& warning : rows.warnings) say("warning: " + warning);
      for (const std::string& problem : outcome->problems) say(problem);
      if (failed > 0) say("error: " + errorLine(rows, failed));
      ++totals.recordings;
      totals.vowels += rows.rows.size();
      totals.failedVowels += failed;
      if (failed > 0) ++totals.failedRecordings;
      if (outcome->copyFailed) ++totals.failedCopies;
      totals.tierFound = totals.tierFound || rows.tierFound;
      progress.update(totals.recordings, totals.vowels, totals.failedVowels);
    }
    workers.stopAndJoin();
    interruption = watch.signal();
    if (!failure) failure = workers.failure();
    // The page of a whole run only, written whole while the watch holds
    // signals back: never half a page, nor one of part of a run.
    if (options.report && interruption == 0 && !failure && !table.failed() &&
        totals.recordings == work.size()) {
      try {
        page += reportPageTail();
        corpus::writeFileAtomically(*options.report, page);
      } catch (const corpus::CorpusError& error) {
        say(error.what());
        totals.reportFailed = true;
      }
    }
  }  // the caller's signal actions are back
  progress.finish();

  // Whole rows only: what was written stays, flushed.
  const std::optional<std::string> tableFailure = table.finish();
  if (interruption != 0) endBySignal(interruption);
  if (failure || tableFailure) {
    std::fprintf(stderr, "%s: %s\n", kProgramName,
                 escapeControlCharacters(failure ? *failure : *tableFailure).c_str());
    return 1;
  }
  if (!work.pointsFile && !totals.tierFound && totals.recordings > 0)
    std::fprintf(stderr, "%s: warning: no TextGrid has %s tier named '%s' (or '<speaker> - %s')\n",
                 kProgramName, options.choice.pointTier ? "a point" : "an interval",
                 options.choice.tier.c_str(), options.choice.tier.c_str());
  std::string summary = std::to_string(totals.vowels - totals.failedVowels) + " of " +
                        counted(totals.vowels, "vowel", "vowels") + " measured, in " +
                        counted(totals.recordings, "recording", "recordings");
  if (totals.failedVowels > 0)
    summary += "; " + std::to_string(totals.failedVowels) + " failed, in " +
               counted(totals.failedRecordings, "recording", "recordings");
  if (totals.failedCopies > 0)
    summary +=
        "; " + counted(totals.failedCopies, "TextGrid copy", "TextGrid copies") + " not written";
  if (totals.reportFailed) summary += "; the report not written";
  std::fprintf(stderr, "%s: %s\n", kProgramName, summary.c_str());
  return totals.failedVowels > 0 || totals.failedCopies > 0 || totals.reportFailed ? 1 : 0;
}

}  // namespace

int runVowelStartCorpus(int argc, char** argv, bool outputWasClosed) {
  const std::vector<std::string> args(argv, argv + argc);
  try {
    return run(args, outputWasClosed);
  } catch (const Refused& refused) {
    std::fprintf(stderr, "%s: %s\n", kProgramName,
                 escapeControlCharacters(refused.message).c_str());
    if (refused.showUsage) writeCorpusUsage(stderr, args.empty() ? kProgramName : args[0]);
    return refused.status;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", kProgramName);
  } catch (const std::exception& unexpected) {
    std::fprintf(stderr, "%s: %s\n", kProgramName,
                 escapeControlCharacters(unexpected.what()).c_str());
  }
  return 1;
}

}  // namespace vowelstart
