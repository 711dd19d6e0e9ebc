// Command-line handling shared by frame, window and mfcc, in SPTK's syntax:
// options are a dash and a letter (only the letter counts), an option's value
// is the next argument (or the rest of the same argument, as in -l4096), and
// the last other argument names the input file; without one, standard input.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/dsp/float_stream.h"

namespace vowelstart::dsp {

struct ParsedArguments {
  std::vector<std::pair<char, std::string>> options;  // in command-line order; flags have ""
  std::optional<std::string> inputPath;               // none: standard input
  bool help = false;
};

// A failure that ends the tool: `message` goes to standard error after the
// tool's name, then the usage text if asked, and the tool exits with `status`.
class ToolError : public std::runtime_error {
 public:
  ToolError(const std::string& message, int status, bool showUsage = false)
      : std::runtime_error(message), status_(status), showUsage_(showUsage) {}
  int status() const { return status_; }
  bool showUsage() const { return showUsage_; }

 private:
  int status_;
  bool showUsage_;
};

// valueLetters take a value, flagLetters do not; 'h' asks for help.
ParsedArguments parseArguments(int argc, const char* const* argv, std::string_view valueLetters,
                               std::string_view flagLetters);

// Whole numbers and reals as option values; anything else is a ToolError.
int parseWholeNumber(char letter, const std::string& text);
double parseReal(char letter, const std::string& text);

// Far beyond any audio frame, low enough that a mistyped value cannot make a
// tool claim gigabytes of memory.
inline constexpr int kMaxFrameLength = 1 << 24;

// Refuses a length outside 1 .. kMaxFrameLength; `what` names the option in
// the message, as in "frame length (-l)".
void checkFrameLength(int length, const std::string& what);

// The tool's input: the file named, or standard input without one. A file
// that cannot be opened ends the tool.
InputFile openInput(const std::optional<std::string>& path);

// Runs a tool inside its main: its body with binary standard streams, the
// usage text for -h, and every failure turned into a one-line message on
// standard error and the exit status returned.
int runReportingFailures(std::string_view name, std::string_view usage, int argc, const char* const* argv,
                         std::string_view valueLetters, std::string_view flagLetters,
                         const std::function<void(const ParsedArguments&)>& body);

}  // namespace vowelstart::dsp
