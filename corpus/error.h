// A fault in the corpus input or output: a TextGrid or CSV that cannot be
// read, a file that cannot be written. The message is one line that names
// the file (and the line, where there is one); the caller decides whether it
// ends the run or only the rows of one recording.
#pragma once

#include <stdexcept>
#include <string>

namespace vowelstart::corpus {

class CorpusError : public std::runtime_error {
 public:
  explicit CorpusError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vowelstart::corpus
