/*
 * Runs the program under test once per call and turns what happened into a ProgramRun, reading its
 * settings from environment variables each time they are needed. A run goes from folder
 * permissions and process options, through the shared process runner, to a count of the fixture
 * stages that outlived the program. Those stages are found only through marker files in the work
 * folder, which also time the signal sent in mid-run. Tool folders must therefore be filled before
 * a run, and leftovers looked for after it.
 */
#include "program_runner.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "process_runner.h"

namespace e2e {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset. The result is a copy, so callers may pass a
  // temporary's c_str() as fallback.
  return value && *value ? value : fallback;
}

fs::path scratchRoot() {
  return fs::path(setting("VOWELSTART_SCRATCH", fs::temp_directory_path().c_str()));
}

std::vector<fs::path> filesEndingIn(const fs::path& dir, const std::string& suffix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The strict size test keeps the subtraction below from wrapping, and leaves out a file named
    // by the suffix alone.
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(entry.path());
  }
  return found;
}

// Waits until a "hang" stage has said it runs (or the program has ended).
void awaitHangingStage(const fs::path& workDir, pid_t program) {
  // Running out of time is not reported: the caller then sends its signal all the same.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!filesEndingIn(workDir, ".hanging").empty()) return;
    siginfo_t ended{};
    // WNOWAIT leaves an ended program unreaped, so its status can still be collected later. With
    // WNOHANG, a program still running gives 0 and si_pid 0.
    if (::waitid(P_PID, static_cast<id_t>(program), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid != 0)
      return;
    std::this_thread::sleep_for(5ms);
  }
}

bool processRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The process name may itself hold ")" or blanks, so the last ")" counts: in "12 (a) b) S 1" it
  // is at index 8, and the state S at 10.
  const std::size_t nameEnd = line.rfind(')');
  const char state =
      nameEnd != std::string::npos && nameEnd + 2 < line.size() ? line[nameEnd + 2] : 'X';
  // A zombie has ended and only waits to be reaped, so it does not count as running.
  return state != 'Z' && state != 'X';
}

std::uintmax_t sizeOrZero(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// "hang" stages still running once the program has ended; each is stopped.
// POSIX stages say their pid; a Windows stage under wine shows it lives by
// its growing heartbeat file.
int countAndStopHangingStages(const fs::path& workDir) {
  int running = 0;
  if (!targetIsWindows()) {
    for (const fs::path& marker : filesEndingIn(workDir, ".hanging")) {
      // An empty or non-numeric marker gives 0. The test for a positive pid matters because kill()
      // with 0 or a negative number would signal whole process groups.
      const pid_t pid = static_cast<pid_t>(std::atoi(readFile(marker).c_str()));
      if (pid > 0 && processRuns(pid)) {
        ++running;
        ::kill(pid, SIGKILL);
      }
    }
    return running;
  }
  for (const fs::path& heartbeat : filesEndingIn(workDir, ".alive")) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::uintmax_t size = sizeOrZero(heartbeat);
    bool stopped = false;
    // Two equal sizes in a row mean the stage has ended: 10, 12, 12 stops after the second sleep.
    // A file that grows at every look for 10 s counts as running.
    while (!stopped && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(500ms);
      const std::uintmax_t now = sizeOrZero(heartbeat);
      stopped = now == size;
      size = now;
    }
    if (!stopped) ++running;  // it stops by itself after a minute
  }
  return running;
}

}  // namespace

bool targetIsWindows() { return setting("VOWELSTART_EXE_SUFFIX", "") == ".exe"; }

std::string lines(std::string_view text) {
  if (setting("VOWELSTART_LINE_END", "lf") != "crlf") return std::string(text);
  std::string converted;
  for (const char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

ScratchDir::ScratchDir() : vowelstart::test_support::ScratchDir(scratchRoot()) {}

fs::path programTempDir(const fs::path& posixTempDir) {
  if (!targetIsWindows()) return posixTempDir;
  // If the variable is unset, this is an empty path, which leftovers() takes as no folder to look
  // in.
  return setting("VOWELSTART_WINDOWS_TEMP", "");
}

ProgramRun runProgram(const std::vector<std::string>& args, const fs::path& workDir,
                      const fs::path& tempDir, const RunSetup& setup) {
  std::string program = setting("VOWELSTART_PROGRAM", VOWELSTART_PROGRAM_DEFAULT);
  if (setup.readOnlyWorkDir) {
    // This replaces the whole mode with 0555: files can still be opened by name, but none created
    // or removed.
    fs::permissions(workDir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
    if (::geteuid() == 0) {
      // Root writes anywhere, so the run is made as nobody, who must reach
      // the program, its folders and its tools.
      const fs::path copy = workDir.parent_path() / "vowelstart-under-test";
      fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
      program = copy.string();
      fs::permissions(workDir.parent_path(),
                      fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
      fs::permissions(tempDir, fs::perms::all);
    }
  }

  vowelstart::test_support::ProcessOptions options;
  options.output = setup.output;
  options.workDir = workDir;
  // Wine drops TMP and TEMP from a Windows program's environment when TMPDIR
  // is set; the Windows build takes its temporary folder from wine's TMP.
  if (!targetIsWindows() && !tempDir.empty()) options.environment = {"TMPDIR=" + tempDir.string()};
  options.closedDescriptors = setup.closedDescriptors;
  options.ignoredSignals = setup.ignoredSignals;
  options.outputReaderGone = setup.outputReaderGone;
  options.outputNonBlockingUnread = setup.outputNonBlockingUnread;
  options.asNobody = setup.readOnlyWorkDir;
  options.addressSpaceLimit = setup.addressSpaceLimit;
  if (setup.signalWhenHanging != 0) {
    // The callback holds references to this function's parameters, so it must not be called after
    // runProgram returns.
    options.whileRunning = [&](pid_t pid) {
      awaitHangingStage(workDir, pid);
      ::kill(pid, setup.signalWhenHanging);
    };
  }

  std::vector<std::string> words = args;
  std::string executable = program;
  if (const std::string emulator = setting("VOWELSTART_EMULATOR", ""); !emulator.empty()) {
    // With "wine" as emulator, wine becomes the executable and the program's path its first
    // argument, ahead of args.
    words.insert(words.begin(), program);
    executable = emulator;
  }
  const vowelstart::test_support::ProcessRun process =
      vowelstart::test_support::runProcess(executable, words, options);

  ProgramRun run;
  run.status = process.status;
  run.signal = process.signal;
  run.out = process.out;
  run.err = process.err;
  run.stagesLeftRunning = countAndStopHangingStages(workDir);
  // Without its write bit, an owner other than root could not delete the folder's contents
  // afterwards.
  if (setup.readOnlyWorkDir) fs::permissions(workDir, fs::perms::owner_all, fs::perm_options::add);
  return run;
}

void makeToolDir(const fs::path& toolDir, const std::vector<std::string>& behaviours) {
  static const char* const kNames[] = {"wavdump", "frame", "window", "mfcc"};
  const std::string suffix = setting("VOWELSTART_EXE_SUFFIX", "");
  const fs::path fixtures = setting("VOWELSTART_FIXTURES", VOWELSTART_FIXTURES_DEFAULT);
  fs::create_directories(toolDir);
  // Behaviours pair with kNames by position: {"pass", "fail", "pass", "pass"} makes frame the
  // failing tool. Fewer than four throw std::out_of_range.
  for (std::size_t i = 0; i < 4; ++i) {
    fs::copy_file(fixtures / ("fixture_" + behaviours.at(i) + suffix),
                  toolDir / (std::string(kNames[i]) + suffix),
                  fs::copy_options::overwrite_existing);
  }
}

void writeFloats(const fs::path& path, const std::vector<float>& values) {
  vowelstart::test_support::writeFile(path, vowelstart::test_support::floatBytes(values));
}

std::vector<std::string> leftovers(const fs::path& workDir, const fs::path& tempDir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(workDir)) {
    const std::string name = entry.path().filename().string();
    // The first pattern may stand anywhere in the name, the second only at its start.
    if (name.find(".tmp.mfcc") != std::string::npos || name.rfind("vowelstart-", 0) == 0)
      names.push_back(name);
  }
  // An empty path must be skipped, since directory_iterator would throw on it.
  if (!tempDir.empty()) {
    for (const auto& entry : fs::directory_iterator(tempDir))
      names.push_back(entry.path().string());
  }
  return names;
}

}  // namespace e2e
