/*
 * Starts a program with posix_spawn, waits for it and returns its exit status with the text it
 * wrote. The two output files lie in a ScratchDir local to the call, so they must be read before
 * it returns and the folder goes. The file helpers serve both the runner and the tests, with
 * floats passed as their raw bytes.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vowelstart::testing {
namespace fs = std::filesystem;

ToolRun runTool(const fs::path& program, const std::vector<std::string>& args, const RunOptions& options) {
  // Output goes through files, never pipes, so a chatty tool cannot block.
  const ScratchDir capture;
  const fs::path inPath = options.input.empty() ? fs::path("/dev/null") : options.input;
  const fs::path outPath = options.output.empty() ? capture.path() / "stdout" : options.output;
  const fs::path errPath = capture.path() / "stderr";

  // posix_spawn takes non-const char pointers, so the words are copied here. The pointers are
  // taken only once the vector is complete, as growth would move the strings and leave them
  // dangling.
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The files are opened before the change of folder, so relative names in
  // the options are the test's; the program's own path is resolved after it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and does not report through errno.
  if (error != 0) throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(error));

  int waitStatus = 0;
  // A signal that interrupts the wait is no failure; giving up there would leave the child
  // unreaped.
  while (::waitpid(pid, &waitStatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ToolRun run;
  // An exit with 3 gives 3; death by SIGKILL, signal 9, gives 137.
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  if (options.output.empty()) run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

ScratchDir::ScratchDir(const fs::path& root) {
  // mkdtemp writes the unique name over the X's, so it needs a mutable string.
  std::string pattern = (root / "vowelstart-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing brings a failed write out here, while it can still throw; a failed open shows up in
  // the same test.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string floatBytes(const std::vector<float>& values) {
  std::string bytes(values.size() * sizeof(float), '\0');
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

std::vector<float> bytesToFloats(const std::string& bytes) {
  // Whole-number division: with 4-byte floats, 10 bytes give 2 values and 8 bytes are copied.
  std::vector<float> values(bytes.size() / sizeof(float));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

}  // namespace vowelstart::testing
