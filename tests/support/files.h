// Scratch folders and whole-file reads and writes for the tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vowelstart::test_support {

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

}  // namespace vowelstart::test_support
