#include "cli/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/tool_folder.h"
#include "common/matrix.h"
#include "common/one_line.h"
#include "common/run_failure.h"
#include "common/sample_rate.h"
#include "features/chain_platform.h"
#include "features/make_mfcc.h"
#include "features/read_mfcc.h"
#include "image/write_ppm.h"
#include "search/find_vowel_start.h"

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

[[noreturn]] void printUsage(const std::string& programName, const Settings& settings) {
  writeUsage(stderr, programName, settings);
  failExit();
}

// A remark on standard error that changes neither the results nor the
// status; one line, whatever the arguments hold.
void warn(const std::string& text) {
  std::fprintf(stderr, "vowelstart: warning: %s\n", escapeControlCharacters(text).c_str());
}

// A point whose result stands on no frame, or on frames before it, is
// still printed; the caller is told.
void warnAboutPoint(const std::string& text, double pointSec, const SearchResult& result,
                    double recordingSec) {
  char length[64];
  std::snprintf(length, sizeof length, "%.2f s", recordingSec);
  if (result.rows <= 0 || result.cols <= 0) {
    warn("time point '" + text + "' finds no frame of the recording (" + length +
         ") in its search range");
  } else if (pointSec > recordingSec) {
    warn("time point '" + text + "' lies beyond the end of the recording (" + length + ")");
  }
}

int run(const std::vector<std::string>& args, bool outputWasClosed) {
  const std::string programName = args.empty() ? "vowelstart" : args[0];
  if (args.size() >= 2 && (args[1] == "--help" || args[1] == "--version")) {
    if (args[1] == "--help") {
      writeHelp(stdout, programName);
    } else {
      std::printf("vowelstart %s\n", VOWELSTART_VERSION);
    }
    finishOutput(outputWasClosed);
    return 0;
  }
  ParsedOptions parsed = parseOptions(args);
  CommandLine& commandLine = parsed.commandLine;
  if (!parsed.usable) printUsage(programName, commandLine.settings);
  if (auto problem = checkSettings(commandLine.settings)) throw RunFailure(*problem);
  // Every point is checked before the chain runs, so a refused point never
  // leaves results already printed.
  const TimePoints points = convertTimePoints(commandLine.timePoints, commandLine.settings);
  if (points.problem) throw RunFailure(*points.problem);
  // -d is taken as given; without it the tools are looked for, installed
  // ones first, so that a tool planted in the current folder is the last
  // choice, not the first.
  if (!commandLine.toolDirGiven)
    commandLine.settings.toolDir = findToolFolder(toolFolderCandidates(ownFolder()));
  const Settings& settings = commandLine.settings;

  MFCCFrames frames;
  {
    FeatureFile featureFile = createFeatureFile();
    makeMFCC(commandLine.wavFile, featureFile, settings);
    frames = readMFCC(featureFile, settings.mfccDim);
  }  // the feature file is removed here, and on every way out above

  // A point's block never holds more rows or columns than there are frames,
  // so a huge range costs no more memory than the recording can fill.
  const int bufferRows = std::min(2 * settings.searchRange1, frames.frameCount);
  const int bufferCols = std::min(2 * settings.searchRange2, frames.frameCount);
  Matrix distMatrix = allocMatrix(bufferRows, bufferCols);
  Matrix markMatrix;
  if (settings.ppmOutput) markMatrix = allocMatrix(bufferRows, bufferCols);

  // Remarks on the arguments wait until the run can no longer fail, so that
  // a failed run has its one diagnostic line alone.
  for (const std::string& warning : commandLine.numberWarnings) warn(warning);
  for (const std::string& warning : points.numberWarnings) warn(warning);
  const double recordingSec =
      static_cast<double>(frames.frameCount) * settings.framePeriod / SAMPLE_RATE;

  SearchResult last;
  for (std::size_t i = 0; i < points.seconds.size(); ++i) {
    const double pointSec = points.seconds[i];
    last = findVowelStart(pointSec, frames, settings, distMatrix,
                          settings.ppmOutput ? &markMatrix : nullptr);
    if (!settings.ppmOutput && std::printf("%f\n", last.startSec) < 0) failWrite(errno);
    warnAboutPoint(commandLine.timePoints[i], pointSec, last, recordingSec);
  }
  // Without a point there is nothing to draw: the image then has no pixels.
  if (settings.ppmOutput && !writePPM(markMatrix, distMatrix, markMatrix, last.rows, last.cols))
    failWrite(errno);

  freeMatrix(distMatrix, bufferRows);
  if (settings.ppmOutput) freeMatrix(markMatrix, bufferRows);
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
