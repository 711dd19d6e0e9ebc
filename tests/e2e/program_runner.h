// Runs the vowelstart binary (or, under an emulator such as wine, the Windows
// build) the way a calling program does, and collects what it left.
//
// Environment, all optional:
//   VOWELSTART_PROGRAM      the binary under test
//   VOWELSTART_EMULATOR     a command put before it, e.g. "wine"
//   VOWELSTART_EXE_SUFFIX   suffix of tool executables, e.g. ".exe"
//   VOWELSTART_FIXTURES     folder of the fixture_* tools
//   VOWELSTART_LINE_END     "crlf" when the program writes CR LF line ends
//   VOWELSTART_WINDOWS_TEMP the folder the Windows build takes for its
//                           temporary files (wine's TMP), seen from here
// A suffix ".exe" marks the program under test as the Windows build.
#pragma once

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"

namespace e2e {

// The state a caller hands the program, beyond its arguments.
struct RunSetup {
  std::vector<int> closedDescriptors{};  // of 0, 1 and 2: closed when it starts
  std::vector<int> ignoredSignals{};     // left ignored when it starts
  std::filesystem::path output{};        // standard output, e.g. /dev/full; empty: captured
  bool outputReaderGone = false;         // standard output a pipe that nobody reads
  // Standard output a non-blocking pipe whose reader never reads.
  bool outputNonBlockingUnread = false;
  // Sent to the program once a "hang" fixture stage runs; 0: none.
  int signalWhenHanging = 0;
  // Bytes of address space the program may use (POSIX); 0: no limit.
  std::size_t addressSpaceLimit = 0;
  // The program cannot write to its current folder (run as nobody when the
  // tests run as root, who could write anyway).
  bool readOnlyWorkDir = false;
};

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
  // "hang" fixture stages still running after the program ended; the runner
  // has stopped them since.
  int stagesLeftRunning = 0;
};

// Runs the program under test (through the emulator, if one is set) in
// workDir, with tempDir as its TMPDIR, by the tests' one process runner.
ProgramRun runProgram(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                      const std::filesystem::path& tempDir, const RunSetup& setup = {});

// Whether the program under test is the Windows build (run under wine).
bool targetIsWindows();

// Text as the program writes it: each "\n" becomes the platform's line end.
std::string lines(std::string_view text);

// A folder of its own for one test, removed afterwards; under
// VOWELSTART_SCRATCH when that is set.
struct ScratchDir : vowelstart::test_support::ScratchDir {
  ScratchDir();
};

// The folder where the program under test puts its temporary files: the
// given one on POSIX (passed as TMPDIR), wine's TMP for the Windows build.
std::filesystem::path programTempDir(const std::filesystem::path& posixTempDir);

// Makes toolDir hold wavdump, frame, window and mfcc, each a copy of the
// fixture with the given behaviour ("pass", "fail", "abort", "hang").
void makeToolDir(const std::filesystem::path& toolDir, const std::vector<std::string>& behaviours);

void writeFloats(const std::filesystem::path& path, const std::vector<float>& values);
using vowelstart::test_support::readFile;

// What a run left behind: in workDir, names of feature files ("*.tmp.mfcc*",
// "vowelstart-*"); in tempDir, every name.
std::vector<std::string> leftovers(const std::filesystem::path& workDir,
                                   const std::filesystem::path& tempDir);

}  // namespace e2e
