// Runs a tool binary the way a pipeline stage runs: argument vector as given,
// standard input from a file, standard output and error collected.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tool_test {

struct ToolRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // empty when sent to outputPath
  std::string err;
};

struct RunOptions {
  std::filesystem::path inputPath = "/dev/null";
  std::filesystem::path outputPath{};  // empty: collect standard output in ToolRun::out
  std::filesystem::path workDir{};     // empty: the test's own
};

ToolRun runTool(const std::vector<std::string>& argv, const RunOptions& options = {});

// A folder of its own for one test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tool_test
