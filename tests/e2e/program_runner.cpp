#include "program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

fs::path scratchRoot() {
  return fs::path(setting("VOWELSTART_SCRATCH", fs::temp_directory_path().c_str()));
}

// Our environment with TMPDIR set to tempDir.
std::vector<std::string> environmentWith(const fs::path& tempDir) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, "TMPDIR=", 7) != 0) entries.emplace_back(*entry);
  }
  if (!tempDir.empty()) entries.push_back("TMPDIR=" + tempDir.string());
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (std::string& word : words) result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

std::vector<fs::path> filesEndingIn(const fs::path& dir, const std::string& suffix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(entry.path());
  }
  return found;
}

// Waits until a "hang" stage has said it runs (or the program has ended).
void awaitHangingStage(const fs::path& workDir, pid_t program) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!filesEndingIn(workDir, ".hanging").empty()) return;
    siginfo_t ended{};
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
  const std::size_t nameEnd = line.rfind(')');
  const char state = nameEnd != std::string::npos && nameEnd + 2 < line.size() ? line[nameEnd + 2] : 'X';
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

ScratchDir::ScratchDir() : vowelstart::testing::ScratchDir(scratchRoot()) {}

fs::path programTempDir(const fs::path& posixTempDir) {
  if (!targetIsWindows()) return posixTempDir;
  return setting("VOWELSTART_WINDOWS_TEMP", "");
}

ProgramRun runProgram(const std::vector<std::string>& args, const fs::path& workDir,
                      const fs::path& tempDir, const RunSetup& setup) {
  // The captures live beside workDir, so that workDir holds only what the
  // run itself left there.
  static std::atomic<int> runCount{0};
  const fs::path captureBase =
      workDir.parent_path() /
      (workDir.filename().string() + ".run" + std::to_string(runCount.fetch_add(1)));
  const std::string outPath = setup.output.empty() ? captureBase.string() + ".out" : setup.output.string();
  const std::string errPath = captureBase.string() + ".err";

  std::string program = setting("VOWELSTART_PROGRAM", VOWELSTART_PROGRAM_DEFAULT);
  const bool dropPrivileges = setup.readOnlyWorkDir && ::geteuid() == 0;
  if (setup.readOnlyWorkDir) {
    fs::permissions(workDir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  }
  if (dropPrivileges) {
    // Whoever runs it must reach the program, its folders and its tools.
    const fs::path copy = workDir.parent_path() / "vowelstart-under-test";
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    program = copy.string();
    fs::permissions(workDir.parent_path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    fs::permissions(tempDir, fs::perms::all);
  }

  std::vector<std::string> command;
  if (const std::string emulator = setting("VOWELSTART_EMULATOR", ""); !emulator.empty())
    command.push_back(emulator);
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers(command);
  // Wine drops TMP and TEMP from a Windows program's environment when TMPDIR
  // is set; the Windows build takes its temporary folder from wine's TMP.
  std::vector<std::string> environment = environmentWith(targetIsWindows() ? fs::path() : tempDir);
  std::vector<char*> envp = pointers(environment);
  // execvp is not safe after fork; find the emulator on PATH here.
  std::string executable = command.front();
  if (executable.find('/') == std::string::npos) {
    for (const char* dirs = std::getenv("PATH"); dirs && *dirs;) {
      const char* end = std::strchr(dirs, ':');
      const std::string dir(dirs, end ? static_cast<std::size_t>(end - dirs) : std::strlen(dirs));
      if (::access((dir + "/" + executable).c_str(), X_OK) == 0) {
        executable = dir + "/" + executable;
        break;
      }
      if (!end) break;
      dirs = end + 1;
    }
  }

  // Standard output as a pipe: its reader gone before the start, or one that
  // stays until the end without reading, the writing end non-blocking.
  const bool outputToPipe = setup.outputReaderGone || setup.outputNonBlockingUnread;
  int outputPipe[2] = {-1, -1};
  if (outputToPipe && ::pipe2(outputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (setup.outputReaderGone) ::close(outputPipe[0]);
  if (setup.outputNonBlockingUnread) ::fcntl(outputPipe[1], F_SETFL, O_NONBLOCK);

  // Only async-signal-safe calls between fork and exec.
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    const int output = outputToPipe ? outputPipe[1]
                                              : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input < 0 || output < 0 || error < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 ||
        ::dup2(error, 2) < 0 || ::chdir(workDir.c_str()) != 0)
      ::_exit(125);
    for (const int fd : {input, output, error}) {
      if (fd > 2) ::close(fd);
    }
    for (const int signal : setup.ignoredSignals) ::signal(signal, SIG_IGN);
    for (const int fd : setup.closedDescriptors) ::close(fd);
    if (dropPrivileges &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0))
      ::_exit(125);
    ::execve(executable.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (outputToPipe) ::close(outputPipe[1]);

  if (setup.signalWhenHanging != 0) {
    awaitHangingStage(workDir, pid);
    ::kill(pid, setup.signalWhenHanging);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (setup.outputNonBlockingUnread) ::close(outputPipe[0]);
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.stagesLeftRunning = countAndStopHangingStages(workDir);
  if (setup.output.empty() && !outputToPipe) run.out = readFile(outPath);
  run.err = readFile(errPath);
  if (setup.output.empty() && !outputToPipe) fs::remove(outPath);
  fs::remove(errPath);
  if (setup.readOnlyWorkDir) fs::permissions(workDir, fs::perms::owner_all, fs::perm_options::add);
  return run;
}

void makeToolDir(const fs::path& toolDir, const std::vector<std::string>& behaviours) {
  static const char* const kNames[] = {"wavdump", "frame", "window", "mfcc"};
  const std::string suffix = setting("VOWELSTART_EXE_SUFFIX", "");
  const fs::path fixtures = setting("VOWELSTART_FIXTURES", VOWELSTART_FIXTURES_DEFAULT);
  fs::create_directories(toolDir);
  for (std::size_t i = 0; i < 4; ++i) {
    fs::copy_file(fixtures / ("fixture_" + behaviours.at(i) + suffix),
                  toolDir / (std::string(kNames[i]) + suffix), fs::copy_options::overwrite_existing);
  }
}

void writeFloats(const fs::path& path, const std::vector<float>& values) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
}

std::vector<std::string> leftovers(const fs::path& workDir, const fs::path& tempDir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(workDir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp.mfcc") != std::string::npos || name.rfind("vowelstart-", 0) == 0)
      names.push_back(name);
  }
  if (!tempDir.empty()) {
    for (const auto& entry : fs::directory_iterator(tempDir))
      names.push_back(entry.path().string());
  }
  return names;
}

}  // namespace e2e
