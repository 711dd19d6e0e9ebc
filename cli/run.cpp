#include "cli/run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "chain/chain_source.h"
#include "chain/tool_folder.h"
#include "cli/options.h"
#include "common/audio_forms.h"
#include "common/one_line.h"
#include "common/run_failure.h"
#include "core/find_vowel_start.h"
#include "core/frame_time.h"
#include "image/vote_marks.h"
#include "image/write_ppm.h"
#include "process/termination.h"
#include "samples/start_refiner.h"

namespace vowelstart {
namespace {

// Results that cannot be written are lost, which no status 0 may hide.
// Nothing more goes to standard output: what reached it is unknown.
[[noreturn]] void failWrite(int error) {
  std::fprintf(stderr, "vowelstart: cannot write the results: %s\n", std::strerror(error));
  std::fflush(stderr);
  std::_Exit(1);
}

// The results are complete only once they are out of our buffers: flushed,
// and the stream closed without error.
void finishOutput(bool outputWasClosed) {
  if (outputWasClosed) failWrite(EBADF);
  if (std::fflush(stdout) != 0) failWrite(errno);
  if (std::ferror(stdout)) failWrite(EIO);
  if (std::fclose(stdout) != 0) failWrite(errno);
}

// A remark on standard error that changes neither the results nor the
// status; one line, whatever the arguments hold.
void warn(const std::string& text) {
  std::fprintf(stderr, "vowelstart: warning: %s\n", escapeControlCharacters(text).c_str());
}

// --help and --version, the only arguments that are not a run.
bool asksForHelpOrVersion(const std::vector<std::string>& args) {
  return args.size() >= 2 && (args[1] == "--help" || args[1] == "--version");
}

void writeHelpOrVersion(const std::vector<std::string>& args, const std::string& programName) {
  if (args[1] == "--help") {
    writeHelp(stdout, programName);
  } else {
    std::printf("vowelstart %s\n", VOWELSTART_VERSION);
  }
}

// The command line as settings, a WAV file and time points; the usage text
// and the failure form when it cannot be used.
CommandLine readCommandLine(const std::vector<std::string>& args, const std::string& programName) {
  ParsedOptions parsed = parseOptions(args);
  if (!parsed.usable) {
    writeUsage(stderr, programName, parsed.commandLine.settings);
    failExit();
  }
  return std::move(parsed.commandLine);
}

// The settings and every point checked before the chain runs, so that a
// refused one never leaves results already printed. A recording in a form
// that is not read is said to be so, with what to convert it with, before
// the chain's tools refuse it in their own words.
TimePoints checkRun(const CommandLine& commandLine) {
  if (auto problem = checkSettings(commandLine.settings)) throw RunFailure(*problem);
  if (auto form = unreadAudioProblem(commandLine.wavFile))
    throw RunFailure("vowelstart: " + commandLine.wavFile + ": " + *form);
  TimePoints points = convertTimePoints(commandLine.timePoints, commandLine.settings);
  if (points.problem) throw RunFailure(*points.problem);
  return points;
}

// The features from the chain. -d is taken as given; without it the tools
// are looked for, installed ones first, so that a tool planted in the
// current folder is the last choice, not the first. A termination signal
// while the tools run stops them and ends the program by that signal.
MFCCFrames makeFeatures(const CommandLine& commandLine) {
  const Settings& settings = commandLine.settings;
  const std::string toolDir =
      settings.toolDir ? *settings.toolDir : findToolFolder(toolFolderCandidates(ownFolder()));
  int interruption = 0;
  {
    const TerminationWatch watch;
    try {
      return featuresFromChain(commandLine.wavFile, settings.analysis.features, toolDir, &watch);
    } catch (const Interrupted& interrupted) {
      interruption = interrupted.signal();
    }
  }  // the caller's signal actions are back
  endBySignal(interruption);
}

// Remarks on the arguments wait until the run can no longer fail, so that a
// failed run has its one diagnostic line alone.
void warnAboutArguments(const CommandLine& commandLine, const TimePoints& points) {
  for (const std::string& warning : commandLine.numberWarnings) warn(warning);
  for (const std::string& warning : points.numberWarnings) warn(warning);
}

// A point whose result stands on no frame, or on frames before it, is
// still printed; the caller is told.
void warnAboutPoint(const std::string& text, double pointSec, const SearchResult& result,
                    double recordingSec) {
  char length[64];
  std::snprintf(length, sizeof length, "%.2f s", recordingSec);
  if (result.range1.empty() || result.range2.empty()) {
    warn("time point '" + text + "' finds no frame of the recording (" + length +
         ") in its search range");
  } else if (pointSec > recordingSec) {
    warn("time point '" + text + "' lies beyond the end of the recording (" + length + ")");
  }
}

// Every point in order, each start printed as soon as it is found (unless
// the image is asked for), refined with -r; gives the last point's search.
SearchResult searchEveryPoint(const CommandLine& commandLine, const TimePoints& points,
                              const MFCCFrames& frames, SearchScratch& scratch) {
  const Settings& settings = commandLine.settings;
  const double recordingSec = frameToSeconds(frames.frameCount, frames.framePeriod);
  std::optional<StartRefiner> refiner;
  if (settings.analysis.refinement && !settings.ppmOutput)
    refiner.emplace(commandLine.wavFile, points.seconds, settings.analysis);
  SearchResult last;
  for (std::size_t i = 0; i < points.seconds.size(); ++i) {
    last = findVowelStart(points.seconds[i], frames, settings.analysis.search, scratch);
    const double startSec =
        refiner ? refiner->refine(last.startSec, points.seconds[i]) : last.startSec;
    if (!settings.ppmOutput && std::printf("%f\n", startSec) < 0) failWrite(errno);
    warnAboutPoint(commandLine.timePoints[i], points.seconds[i], last, recordingSec);
  }
  return last;
}

// The last point's search: its marks in red and blue over its distances in
// green. Without a point there is nothing to draw: the image has no pixels.
void writeImage(const SearchResult& last, const SearchScratch& scratch) {
  const Matrix marks = voteMarks(last);
  if (!writePPM(marks, scratch.distances(), marks, static_cast<int>(last.range1.size()),
                static_cast<int>(last.range2.size())))
    failWrite(errno);
}

int run(const std::vector<std::string>& args, bool outputWasClosed) {
  const std::string programName = args.empty() ? "vowelstart" : args[0];
  if (asksForHelpOrVersion(args)) {
    writeHelpOrVersion(args, programName);
    finishOutput(outputWasClosed);
    return 0;
  }
  const CommandLine commandLine = readCommandLine(args, programName);
  const TimePoints points = checkRun(commandLine);
  const MFCCFrames frames = makeFeatures(commandLine);
  warnAboutArguments(commandLine, points);
  SearchScratch scratch(/*keepDistances=*/commandLine.settings.ppmOutput);
  const SearchResult last = searchEveryPoint(commandLine, points, frames, scratch);
  if (commandLine.settings.ppmOutput) writeImage(last, scratch);
  finishOutput(outputWasClosed);
  return 0;
}

}  // namespace

void failExit() {
  std::fputs("-1", stdout);
  std::exit(1);
}

int runVowelStart(int argc, char** argv, bool outputWasClosed) {
  try {
    return run(std::vector<std::string>(argv, argv + argc), outputWasClosed);
  } catch (const RunFailure& failure) {
    std::fprintf(stderr, "%s\n", escapeControlCharacters(failure.what()).c_str());
  } catch (const std::bad_alloc&) {
    std::fputs("vowelstart: out of memory\n", stderr);
  } catch (const std::exception& unexpected) {
    // No known path throws anything else; should one, it still ends in the
    // failure form rather than an abort.
    std::fprintf(stderr, "vowelstart: %s\n", escapeControlCharacters(unexpected.what()).c_str());
  }
  failExit();
}

}  // namespace vowelstart
