// Runs a tool binary as a separate process, the way a pipeline stage runs,
// and collects what it wrote; plus the file helpers the tool tests share.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vowelstart::testing {

struct ToolRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output, empty when it went to RunOptions::output
  std::string err;
};

struct RunOptions {
  std::filesystem::path input{};    // standard input; empty: /dev/null
  std::filesystem::path output{};   // standard output (e.g. /dev/full); empty: collected in ToolRun::out
  std::filesystem::path workDir{};  // folder the tool runs in; empty: the test's own
};

// Runs `program` with `args` (the program's own name is passed as argv[0]).
ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& args,
                const RunOptions& options = {});

// A folder of its own for one test, made under `root`, removed afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(const std::filesystem::path& root = std::filesystem::temp_directory_path());
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Floats as the tools read and write them: native byte order, no header.
std::string floatBytes(const std::vector<float>& values);
// A trailing partial value is dropped.
std::vector<float> bytesToFloats(const std::string& bytes);

}  // namespace vowelstart::testing
