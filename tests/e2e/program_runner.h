// Runs the vowelstart binary (or, under an emulator such as wine, the Windows
// build) the way a calling program does, and collects what it left.
//
// Environment, all optional:
//   VOWELSTART_PROGRAM    the binary under test
//   VOWELSTART_EMULATOR   a command put before it, e.g. "wine"
//   VOWELSTART_EXE_SUFFIX suffix of tool executables, e.g. ".exe"
//   VOWELSTART_FIXTURES   folder of the fixture_* tools
//   VOWELSTART_LINE_END   "crlf" when the program writes CR LF line ends
// A suffix ".exe" marks the program under test as the Windows build.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tool_runner.h"

namespace e2e {

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Standard output and error go to files, never pipes: a wine server started
// by the run would otherwise hold a pipe open long after the run ended.
ProgramRun runProgram(const std::vector<std::string>& args, const std::filesystem::path& workDir);

// Whether the program under test is the Windows build (run under wine).
bool targetIsWindows();

// Text as the program writes it: each "\n" becomes the platform's line end.
std::string lines(std::string_view text);

// A folder of its own for one test, removed afterwards; under
// VOWELSTART_SCRATCH when that is set.
struct ScratchDir : vowelstart::testing::ScratchDir {
  ScratchDir();
};

// Makes toolDir hold wavdump, frame, window and mfcc, each a copy of the
// fixture with the given behaviour ("pass", "fail", "abort").
void makeToolDir(const std::filesystem::path& toolDir, const std::vector<std::string>& behaviours);

void writeFloats(const std::filesystem::path& path, const std::vector<float>& values);
using vowelstart::testing::readFile;

// Names in dir that begin with ".tmp.mfcc": feature files a run left behind.
std::vector<std::string> leftoverFeatureFiles(const std::filesystem::path& dir);

}  // namespace e2e
