// The progress line on standard error: recordings done of all, vowels,
// failures, time spent and time left, rewritten in place. Other lines on
// standard error go through it, so that they never land inside it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace vowelstart {

class ProgressLine {
 public:
  ProgressLine(std::FILE* out, bool shown, std::size_t recordings);

  void update(std::size_t recordingsDone, std::size_t vowels, std::size_t failed);
  // A line of its own (a warning, an error), above the progress line.
  void message(const std::string& line);
  // Leaves the last progress line standing, ended.
  void finish();

 private:
  void draw();
  void erase();

  std::FILE* out_;
  bool shown_;
  std::size_t recordings_;
  std::size_t done_ = 0;
  std::size_t vowels_ = 0;
  std::size_t failed_ = 0;
  std::size_t drawnLength_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
};

}  // namespace vowelstart
