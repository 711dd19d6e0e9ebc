/*
 * Runs a command given as a complete argument vector, whose first word is both the path to start
 * and the name the program sees. Standard output and error land in files under a ScratchDir that
 * lives as long as the call, and are read back once the child has been reaped.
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

namespace tool_test {
namespace fs = std::filesystem;

ToolRun runTool(const std::vector<std::string>& argv, const RunOptions& options) {
  // Output goes through files, never pipes, so a chatty tool cannot block.
  const ScratchDir capture;
  const fs::path outPath =
      options.outputPath.empty() ? capture.path() / "stdout" : options.outputPath;
  const fs::path errPath = capture.path() / "stderr";

  // Copied because posix_spawn wants mutable strings; `words` must stay unchanged while `pointers`
  // refers into it.
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added, so relative input and output names are resolved
  // before the folder changes.
  if (!options.workDir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The error comes back as the return value, not in errno.
  if (error != 0) throw std::runtime_error("cannot start " + argv.at(0) + ": " + std::strerror(error));

  int status = 0;
  // Only an interrupted wait is tried again; any other error throws.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ToolRun run;
  // A tool that exits with 2 gives 2, one ended by SIGSEGV, signal 11, gives 139.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Output sent to the caller's own path is left there unread, which matters for devices.
  if (options.outputPath.empty()) run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "vowelstart-tools-XXXXXX").string();
  // The X's are replaced in place, so `pattern` holds the real folder name only after this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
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
  out << bytes;
  // Without the flush, a write error could surface only in the stream's destructor, which reports
  // nothing.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tool_test
