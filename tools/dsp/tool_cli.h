// Command-line handling shared by the four tools: help, refusals, failures
// and exit statuses work the same way in each (docs/tools.md).
//
// frame, window and mfcc take SPTK's syntax, parsed here: options are a dash
// and a letter (only the letter counts), an option's value is the next
// argument (or the rest of the same argument, as in -l4096), and the last
// other argument names the input file; without one, standard input. wavdump
// parses its own syntax into the same ParsedArguments.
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

// The exit statuses other than 0 (docs/tools.md lists them all).
// A refused command line or option value; a failed read or write.
inline constexpr int kStatusFailure = 1;
// An input file that cannot be opened or (wavdump) is not one the tool reads.
inline constexpr int kStatusUnusableInput = 2;

struct ParsedArguments {
  std::vector<std::pair<char, std::string>> options;  // in command-line order; flags have ""
  std::optional<std::string> inputPath;               // none: standard input
  bool help = false;
};

// A failure that ends the tool: `message` goes to standard error after the
// tool's name, then the usage text if asked, and the tool exits with `status`.
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message, int status = kStatusFailure,
                     bool showUsage = false)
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

// Reads a tool's command line; throws ToolError to refuse it.
using CommandLineParser = std::function<ParsedArguments(int argc, const char* const* argv)>;
using ToolBody = std::function<void(const ParsedArguments&)>;

// Runs a tool inside its main: binary standard streams, the command line
// read by `parse`, the usage text on standard error for -h, then `body`.
// Every failure becomes a one-line message on standard error, after the
// tool's name, and the exit status returned.
int runReportingFailures(std::string_view name, std::string_view usage, int argc,
                         const char* const* argv, const CommandLineParser& parse,
                         const ToolBody& body);

// The same with SPTK's syntax (parseArguments).
int runReportingFailures(std::string_view name, std::string_view usage, int argc,
                         const char* const* argv, std::string_view valueLetters,
                         std::string_view flagLetters, const ToolBody& body);

}  // namespace vowelstart::dsp
