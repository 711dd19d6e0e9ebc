#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vowelstart::test_support {
namespace fs = std::filesystem;
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Our environment, with each of `changes` ("NAME=value") in place of the
// variable of that name.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    bool replaced = false;
    for (const std::string& change : changes)
      replaced = replaced || nameOf(*entry) == nameOf(change);
    if (!replaced) entries.emplace_back(*entry);
  }
  entries.insert(entries.end(), changes.begin(), changes.end());
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (std::string& word : words) result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

// execve does not search PATH, and execvp is not safe after fork.
std::string onPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  for (const char* dirs = std::getenv("PATH"); dirs && *dirs;) {
    const char* end = std::strchr(dirs, ':');
    const std::string dir(dirs, end ? static_cast<std::size_t>(end - dirs) : std::strlen(dirs));
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
    if (!end) break;
    dirs = end + 1;
  }
  return program;
}

}  // namespace

ProcessRun runProcess(const fs::path& program, const std::vector<std::string>& args,
                      const ProcessOptions& options) {
  const ScratchDir capture;
  const std::string inPath = options.input.empty() ? "/dev/null" : options.input.string();
  const std::string outPath =
      options.output.empty() ? (capture.path() / "stdout").string() : options.output.string();
  const std::string errPath = (capture.path() / "stderr").string();
  const std::string workDir = options.workDir.string();
  const bool dropPrivileges = options.asNobody && ::geteuid() == 0;

  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers(words);
  std::vector<std::string> environment = environmentWith(options.environment);
  std::vector<char*> envp = pointers(environment);
  const std::string executable = onPath(program.string());

  const bool outputToPipe = options.outputReaderGone || options.outputNonBlockingUnread;
  int outputPipe[2] = {-1, -1};
  if (outputToPipe && ::pipe2(outputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (options.outputReaderGone) ::close(outputPipe[0]);
  if (options.outputNonBlockingUnread) ::fcntl(outputPipe[1], F_SETFL, O_NONBLOCK);

  // Only async-signal-safe calls between fork and exec: the tests may run
  // programs from several threads.
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int input = ::open(inPath.c_str(), O_RDONLY);
    const int output =
        outputToPipe ? outputPipe[1] : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input < 0 || output < 0 || error < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 ||
        ::dup2(error, 2) < 0 || (!workDir.empty() && ::chdir(workDir.c_str()) != 0))
      ::_exit(125);
    for (const int fd : {input, output, error}) {
      if (fd > 2) ::close(fd);
    }
    for (const int signal : options.ignoredSignals) ::signal(signal, SIG_IGN);
    for (const int fd : options.closedDescriptors) ::close(fd);
    if (options.addressSpaceLimit != 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    }
    if (dropPrivileges &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0))
      ::_exit(125);
    ::execve(executable.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (outputToPipe) ::close(outputPipe[1]);

  if (options.whileRunning) options.whileRunning(pid);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      throw std::runtime_error(std::string("waitpid failed: ") + std::strerror(errno));
  }
  if (options.outputNonBlockingUnread) ::close(outputPipe[0]);

  ProcessRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (options.output.empty() && !outputToPipe) run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

}  // namespace vowelstart::test_support
