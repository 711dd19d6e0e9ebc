// Runs a program as a separate process, the way a caller or a pipeline
// stage runs it, with the process state the test hands it, and collects
// what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files.h"

namespace vowelstart::test_support {

struct ProcessRun {
  int status = -1;  // exit status, or 128 + signal
  int signal = 0;   // the signal that ended it, if one did
  std::string out;  // standard output, when it was captured
  std::string err;
};

struct ProcessOptions {
  std::filesystem::path input{};           // standard input; empty: /dev/null
  std::filesystem::path output{};          // standard output (e.g. /dev/full); empty: captured
  std::filesystem::path workDir{};         // folder it runs in; empty: the test's own
  std::vector<std::string> environment{};  // "NAME=value" set over the test's own
  std::vector<int> closedDescriptors{};    // of 0, 1 and 2: closed when it starts
  std::vector<int> ignoredSignals{};       // left ignored when it starts
  bool outputReaderGone = false;           // standard output: a pipe nobody reads any more
  bool outputNonBlockingUnread = false;    // a non-blocking pipe that is never read
  bool asNobody = false;                   // when the tests run as root, run as nobody
  std::size_t addressSpaceLimit = 0;       // bytes of address space it may use; 0: no limit
  // Called with the process id once it runs, before the wait.
  std::function<void(pid_t)> whileRunning{};
};

// Runs `program` with `args`; the program's own path is argv[0], looked up
// on PATH when it holds no slash. Standard output and error go through
// files, never pipes, so a chatty program cannot block, and a wine server
// that the run starts cannot hold a pipe of ours open.
ProcessRun runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const ProcessOptions& options = {});

}  // namespace vowelstart::test_support
