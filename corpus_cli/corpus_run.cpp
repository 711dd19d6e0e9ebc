#include "corpus_cli/corpus_run.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/one_line.h"
#include "common/run_failure.h"
#include "corpus/discover.h"
#include "corpus/error.h"
#include "corpus_cli/corpus_options.h"
#include "corpus_cli/join.h"
#include "corpus_cli/marks.h"
#include "corpus_cli/measure.h"
#include "corpus_cli/outputs.h"
#include "corpus_cli/platform.h"
#include "corpus_cli/progress.h"
#include "corpus_cli/refused.h"
#include "corpus_cli/resume.h"
#include "corpus_cli/summary.h"
#include "corpus_cli/table.h"
#include "corpus_cli/work.h"
#include "corpus_cli/worker_pool.h"
#include "in_process/in_process.h"
#include "process/termination.h"

namespace vowelstart {
namespace {

constexpr char kProgramName[] = "vowelstart-corpus";

// Standard output's state decides a run that prints to it.
int statusOfPrinting(bool outputWasClosed) {
  return outputWasClosed || std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0;
}

int answerHelpOrVersion(const ParsedCorpusOptions& parsed, const std::string& programName,
                        bool outputWasClosed) {
  if (parsed.help) {
    writeCorpusUsage(stdout, programName);
  } else {
    std::printf("%s %s\n", kProgramName, VOWELSTART_VERSION);
  }
  return statusOfPrinting(outputWasClosed);
}

// --join and --marks: a table made of tables, written as a run writes its
// table.
int writeTableOfTables(const CorpusOptions& options, bool outputWasClosed) {
  const std::optional<std::string> failure = options.join
                                                 ? writeJoinedTable(options, outputWasClosed)
                                                 : writeMarkedTable(options, outputWasClosed);
  if (!failure) return 0;
  std::fprintf(stderr, "%s: %s\n", kProgramName, escapeControlCharacters(*failure).c_str());
  return 1;
}

// The tools would refuse such parameters for every recording.
void refuseUnusableFeatures(const CorpusOptions& options) {
  try {
    InProcessFeatures check(options.analysis.features);
  } catch (const RunFailure& failure) {
    throw Refused{failure.what(), 2, true};
  }
}

// The run's outputs: the table, and those beside it in the order they take
// and write a recording's results.
struct Outputs {
  TableWriter table;
  std::vector<std::unique_ptr<RunOutput>> beside;

  Outputs(const CorpusOptions& options, const Work& work, bool outputWasClosed)
      : table(options.output, outputWasClosed, work.extraColumns) {
    if (options.textgrids) beside.push_back(std::make_unique<TextGridCopies>(options));
    if (options.report)
      beside.push_back(
          std::make_unique<ReportPage>(*options.report, options.analysis, options.reportLimit));
  }
  // Each refuses before any work; the table is created last.
  void prepare() {
    for (const auto& output : beside) output->prepare();
    table.prepare();
  }
};

// A measurer per worker, and the parts of a long recording handed among the
// pool's workers, each with its own measurer.
class Measurers : public PartsRunner {
 public:
  void attach(WorkerPool& pool, const CorpusOptions& options, const TerminationWatch& watch) {
    pool_ = &pool;
    for (unsigned worker = 0; worker < pool.workers(); ++worker)
      measurers_.push_back(
          std::make_unique<Measurer>(options.analysis, options.toolDir, &watch, this));
  }
  Measurer& of(unsigned worker) { return *measurers_[worker]; }

  unsigned workers() const override { return pool_->workers(); }
  void runAll(std::vector<Part> parts, Measurer& caller) override {
    std::vector<WorkerPool::Part> shared;
    for (Part& part : parts)
      shared.push_back([this, part = std::move(part)](unsigned worker) { part(of(worker)); });
    pool_->runParts(std::move(shared), workerOf(caller));
  }

 private:
  unsigned workerOf(const Measurer& measurer) const {
    unsigned worker = 0;
    while (measurers_[worker].get() != &measurer) ++worker;
    return worker;
  }
  WorkerPool* pool_ = nullptr;
  std::vector<std::unique_ptr<Measurer>> measurers_;
};

// How the work ended.
struct Ending {
  Totals totals;
  int interruption = 0;                // the termination signal that stopped it
  std::optional<std::string> failure;  // what stopped it otherwise
};

using Say = std::function<void(const std::string&)>;

// One recording's results written in the table's order, its warnings and
// errors said (for a recording the table held already, they were said by
// the run that wrote it); false when the table cannot be written.
bool writeResult(RecordingResult& result, Outputs& outputs, Totals& totals, bool fromTextGrid,
                 const Say& say) {
  outputs.table.write(result);
  if (outputs.table.failed()) return false;
  for (const auto& output : outputs.beside) output->write(result);
  if (!result.inTable) {
    for (const std::string& warning : result.rows.warnings) say("warning: " + warning);
    for (const std::string& problem : result.problems) say(problem);
  }
  const std::size_t failed = totals.add(result, fromTextGrid);
  if (failed > 0 && !result.inTable) say("error: " + errorLine(result.rows, failed));
  return true;
}

// Every recording the table lacks measured on the workers (and those it
// holds too, when the report needs their cards), and written in order.
Ending measureCorpus(const CorpusOptions& options, const Work& work, const Resumption& resumption,
                     Outputs& outputs, ProgressLine& progress) {
  const Say say = [&](const std::string& line) {
    progress.message(std::string(kProgramName) + ": " + escapeControlCharacters(line));
  };
  for (const std::string& note : work.notes) say("warning: " + note);
  Ending ending;
  const TerminationWatch watch;
  const std::size_t first = options.report ? 0 : resumption.done.size();
  std::vector<std::optional<RecordingResult>> results(work.size() - first);
  Measurers measurers;
  // As many workers as processors, even for fewer recordings: one long
  // recording's parts keep them all busy.
  WorkerPool pool(options.jobs > 0 ? options.jobs : usableProcessors(), results.size(), watch);
  measurers.attach(pool, options, watch);
  pool.start([&](std::size_t job, unsigned worker) {
    RecordingResult result;
    result.rows = work.rowsOf(first + job, options.choice);
    result.starts =
        measurers.of(worker).measure(result.rows, options.report ? &result.samples : nullptr);
    result.inTable = first + job < resumption.done.size();
    for (const auto& output : outputs.beside) output->take(result);
    result.samples = RecordingSamples();  // taken: the cards hold what they need
    results[job] = std::move(result);
  });
  for (std::size_t i = 0; i < work.size(); ++i) {
    RecordingResult result;
    if (i < first) {
      result.rows = resumption.done[i];
      result.inTable = true;
    } else if (pool.waitFor(i - first)) {
      result = std::move(*results[i - first]);
      results[i - first].reset();
    } else {
      break;
    }
    if (!writeResult(result, outputs, ending.totals, !work.pointsFile, say)) break;
    progress.update(ending.totals.recordings, ending.totals.vowels, ending.totals.failedVowels);
  }
  pool.stopAndJoin();
  ending.interruption = watch.signal();
  ending.failure = pool.failure();
  const bool whole = ending.interruption == 0 && !ending.failure && !outputs.table.failed() &&
                     ending.totals.recordings == work.size();
  // Finished while the watch holds signals back: never half a page.
  for (const auto& output : outputs.beside) {
    if (const std::optional<std::string> problem = output->finish(whole)) {
      say(*problem);
      ending.totals.reportFailed = true;
    }
  }
  return ending;
}  // the caller's signal actions are back

// Where the run looked, when it found nothing to measure there.
std::string nothingFound(const CorpusOptions& options) {
  if (options.pointsFile) return *options.pointsFile + " holds no point to measure";
  std::string where;
  for (const std::string& path : options.paths) where += (where.empty() ? "" : ", ") + path;
  return "no recording found in " + where +
         ": a recording is a .wav, .flac or other file that --help lists, with the TextGrid of "
         "the same name beside it";
}

// The table finished (whole rows only: what was written stays, flushed),
// then the run's last lines and its status; a signal ends it by that signal,
// once it has said how far the run got.
int summarise(const CorpusOptions& options, const Work& work, Outputs& outputs,
              const Ending& ending) {
  const std::optional<std::string> tableFailure = outputs.table.finish(true);
  const auto say = [](const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, escapeControlCharacters(line).c_str());
  };
  if (ending.interruption != 0) {
    say("interrupted: the table holds the rows of " + std::to_string(ending.totals.recordings) +
        " of " + std::to_string(work.size()) + " recordings, each whole" +
        (options.output ? "; --resume goes on from there" : ""));
    endBySignal(ending.interruption);
  }
  if (ending.failure || tableFailure) {
    say(ending.failure ? *ending.failure : *tableFailure);
    return 1;
  }
  if (work.size() == 0 && (work.found == 0 || options.shard.count == 1)) {
    say(nothingFound(options));
    return 1;
  }
  if (!work.pointsFile && !ending.totals.tierFound && ending.totals.recordings > 0)
    say("warning: no TextGrid has " +
        std::string(options.choice.pointTier ? "a point" : "an interval") + " tier named '" +
        options.choice.tier + "' (or '<speaker> - " + options.choice.tier + "'); " +
        (options.choice.pointTier ? "--point-tier" : "--tier") + " names another");
  say(summaryLine(ending.totals));
  // A shard may hold none of the recordings found: its part is done.
  if (work.size() == 0) return 0;
  return exitStatus(ending.totals);
}

bool showsProgress(const CorpusOptions& options) {
  return options.progress == ProgressMode::on ||
         (options.progress == ProgressMode::automatic && standardErrorIsTerminal());
}

int run(const std::vector<std::string>& args, bool outputWasClosed) {
  const std::string programName = args.empty() ? kProgramName : args[0];
  const ParsedCorpusOptions parsed = parseCorpusOptions(args);
  if (parsed.help || parsed.version)
    return answerHelpOrVersion(parsed, programName, outputWasClosed);
  if (parsed.problem) throw Refused{*parsed.problem, 2, true};
  const CorpusOptions& options = parsed.options;
  if (options.join || options.marks) return writeTableOfTables(options, outputWasClosed);
  refuseUnusableFeatures(options);
  const Work work = findWork(options);
  if (options.count) {
    std::printf("%zu\n", work.size());
    return statusOfPrinting(outputWasClosed);
  }
  refuseOverwrites(options, work);
  const Resumption resumption = options.resume ? findResumption(options, work) : Resumption{};
  Outputs outputs(options, work, outputWasClosed);
  outputs.table.resumeAfter(resumption.tableBytes);
  outputs.prepare();
  ProgressLine progress(stderr, showsProgress(options), work.size());
  const Ending ending = measureCorpus(options, work, resumption, outputs, progress);
  progress.finish();
  return summarise(options, work, outputs, ending);
}

}  // namespace

int runVowelStartCorpus(int argc, char** argv, bool outputWasClosed) {
  const std::vector<std::string> args(argv, argv + argc);
  try {
    return run(args, outputWasClosed);
  } catch (const Refused& refused) {
    std::fprintf(stderr, "%s: %s\n", kProgramName,
                 escapeControlCharacters(refused.message).c_str());
    if (refused.showUsage)
      std::fprintf(stderr, "Try '%s --help' for more information.\n",
                   escapeControlCharacters(args.empty() ? kProgramName : args[0]).c_str());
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
