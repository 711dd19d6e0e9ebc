// Runs a feature tool as a separate process on files, the way a pipeline
// stage runs, and collects what it wrote.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vowelstart::testing {

struct ToolRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output, unless it went to a given file
  std::string err;
};

// Standard input comes from `input` ("/dev/null" when empty); standard output
// goes to `output` when given (e.g. "/dev/full"), else it is captured.
ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::filesystem::path& input = {}, const std::filesystem::path& output = {});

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

void writeBytes(const std::filesystem::path& path, const std::string& bytes);
std::string floatBytes(const std::vector<float>& values);
std::vector<float> bytesToFloats(const std::string& bytes);

}  // namespace vowelstart::testing
