// Command line: options first, then the WAV file, then the time points.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/settings.h"

namespace vowelstart {

struct CommandLine {
  Settings settings;
  std::string wavFile;
  std::vector<std::string> timePoints;  // as given; converted by convertTimePoints
  // Option values whose text is not wholly a number, each with what it was
  // read as: "-l value 'abc' read as 0".
  std::vector<std::string> numberWarnings;
};

struct ParsedOptions {
  // False when the usage text is due: too few arguments, an unknown option
  // letter, or an option whose value (or the WAV file) is missing. The
  // settings then hold what was parsed so far, which the usage text shows.
  bool usable = false;
  CommandLine commandLine;
};

// args[0] is the program name.
ParsedOptions parseOptions(const std::vector<std::string>& args);

void writeUsage(std::FILE* out, const std::string& programName, const Settings& settings);

// --help: the usage text with the defaults, then what it does not cover.
void writeHelp(std::FILE* out, const std::string& programName);

// Settings the features or the search cannot work with (a divisor below 1,
// a narrow range wider than the wide one, a range past 32 bits): one line
// naming the option and its value, or nothing when the settings are usable.
std::optional<std::string> checkSettings(const Settings& settings);

struct TimePoints {
  std::vector<double> seconds;
  std::optional<std::string> problem;  // set when an argument is refused
  // Points whose text is not wholly a number: "time point '1,5' read as 1".
  std::vector<std::string> numberWarnings;
};

// Converts every time point as atof does and refuses one that no frame can
// follow from: not finite, or whose frame +/- searchRange1 leaves 32 bits.
TimePoints convertTimePoints(const std::vector<std::string>& texts, const Settings& settings);

}  // namespace vowelstart
