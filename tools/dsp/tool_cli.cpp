/*
 * Parses a tool's command line and runs its body so that exceptions derived from std::exception
 * end as a message and an exit status. Code below signals refusal by throwing ToolError, which
 * carries the status and whether the usage text follows. runReportingFailures() catches it, along
 * with running out of memory and other standard exceptions. Option values stay text in
 * ParsedArguments until a tool converts them with parseWholeNumber() or parseReal().
 */
#include "tools/dsp/tool_cli.h"

#include <cstdio>
#include <new>

#include "common/option_numbers.h"
#include "tools/dsp/binary_stdio.h"

namespace vowelstart::dsp {

ParsedArguments parseArguments(int argc, const char* const* argv, std::string_view valueLetters,
                               std::string_view flagLetters) {
  ParsedArguments parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone dash is refused rather than read as standard input. Anything else without a leading
    // dash, even an empty argument, becomes the input path and replaces an earlier one.
    if (arg.size() < 2 || arg[0] != '-') {
      if (!arg.empty() && arg[0] == '-')
        throw ToolError("invalid option '" + std::string(arg) + "'", kStatusFailure, true);
      parsed.inputPath = arg;
      continue;
    }
    const char letter = arg[1];
    // Help ends the parsing at once: later arguments are not checked, but an error in an earlier
    // one has already been thrown.
    if (letter == 'h') {
      parsed.help = true;
      return parsed;
    }
    if (valueLetters.find(letter) != std::string_view::npos) {
      if (arg.size() > 2) {
        parsed.options.emplace_back(letter, std::string(arg.substr(2)));
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, so a negative number works as a
        // value: -a -0.5 gives "-0.5". Advancing i keeps it from being parsed again as an option.
        parsed.options.emplace_back(letter, argv[++i]);
      } else {
        throw ToolError(std::string("option -") + letter + " needs a value", kStatusFailure, true);
      }
    } else if (flagLetters.find(letter) != std::string_view::npos) {
      parsed.options.emplace_back(letter, std::string());
    } else {
      throw ToolError(std::string("invalid option '-") + letter + "'", kStatusFailure, true);
    }
  }
  return parsed;
}

int parseWholeNumber(char letter, const std::string& text) {
  if (const std::optional<int> value = wholeNumberOf(text)) return *value;
  throw ToolError(std::string("option -") + letter + " needs a whole number, not '" + text + "'");
}

double parseReal(char letter, const std::string& text) {
  if (const std::optional<double> value = finiteNumberOf(text)) return *value;
  throw ToolError(std::string("option -") + letter + " needs a number, not '" + text + "'");
}

void checkFrameLength(int length, const std::string& what) {
  if (length < 1 || length > kMaxFrameLength)
    throw ToolError(what + " must be 1 to " + std::to_string(kMaxFrameLength));
}

InputFile openInput(const std::optional<std::string>& path) {
  InputFile input(path);
  if (!input.isOpen())
    throw ToolError("cannot open file '" + input.name() + "': " + input.openError(),
                    kStatusUnusableInput);
  return input;
}

int runReportingFailures(std::string_view name, std::string_view usage, int argc,
                         const char* const* argv, const CommandLineParser& parse,
                         const ToolBody& body) {
  // Comes before parsing and the body, so that the streams are in binary mode before any samples
  // pass through them.
  useBinaryStdio();
  const std::string prefix = std::string(name) + ": ";
  try {
    const ParsedArguments parsed = parse(argc, argv);
    if (parsed.help) {
      // The precision bounds the output because a string_view need not end in a null character.
      std::fprintf(stderr, "%.*s", static_cast<int>(usage.size()), usage.data());
      return 0;
    }
    body(parsed);
    return 0;
  } catch (const ToolError& error) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), error.what());
    if (error.showUsage())
      std::fprintf(stderr, "%.*s", static_cast<int>(usage.size()), usage.data());
    return error.status();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%sout of memory\n", prefix.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), error.what());
  }
  return kStatusFailure;
}

int runReportingFailures(std::string_view name, std::string_view usage, int argc,
                         const char* const* argv, std::string_view valueLetters,
                         std::string_view flagLetters, const ToolBody& body) {
  // Capturing by reference is enough, as the parser is called only before this function returns.
  const auto parse = [&](int count, const char* const* words) {
    return parseArguments(count, words, valueLetters, flagLetters);
  };
  return runReportingFailures(name, usage, argc, argv, parse, body);
}

}  // namespace vowelstart::dsp
