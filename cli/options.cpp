#include "cli/options.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/frame_time.h"

namespace vowelstart {
namespace {

constexpr char kChannelOption[] = "--channel";
constexpr char kRecommendedOption[] = "--recommended";

// atoi: leading blanks, a sign, digits, and 0 when there is no number. A value
// beyond 32 bits saturates instead of being undefined.
int toInt(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// atof, narrowed to float the way the hardware narrows: beyond the float range
// it becomes an infinity rather than an undefined conversion.
float toFloat(const std::string& text) {
  const double value = std::strtod(text.c_str(), nullptr);
  if (value > FLT_MAX) return INFINITY;
  if (value < -FLT_MAX) return -INFINITY;
  return static_cast<float>(value);
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Whether a conversion that stopped at `end` read a number and left nothing
// but blanks after it (it skips the blanks before it itself).
bool onlyBlanksAround(const std::string& text, const char* end) {
  if (end == text.c_str()) return false;  // no number at all
  for (const char* c = end; *c; ++c) {
    if (!isBlank(*c)) return false;
  }
  return true;
}

bool isWhollyInteger(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return onlyBlanksAround(text, end) && errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
}

bool isWhollyReal(const std::string& text) {
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return onlyBlanksAround(text, end);
}

// The shortest text that reads back as the same value; a zero is "0" on
// every platform (some C libraries read a lone "-" as minus zero).
template <typename Real>
std::string shortest(Real value) {
  if (value == 0) value = 0;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string readAs(const std::string& what, const std::string& text, const std::string& value) {
  return what + " '" + text + "' read as " + value;
}

// Whether the option takes the next argument as its value. Only the letter
// counts (and for s the digit after it): -l512 is -l with its value still in
// the next argument. --channel stands beside the letters, spelt out whole.
bool takesValue(const std::string& option) {
  if (option == kChannelOption) return true;
  const char letter = option.size() > 1 ? option[1] : '\0';
  const char digit = option.size() > 2 ? option[2] : '\0';
  return letter == 'd' || letter == 'l' || letter == 'm' || letter == 'p' || letter == 't' ||
         (letter == 's' && (digit == '1' || digit == '2'));
}

// The option's field set from its value, with a warning when the value is
// not wholly a number.
void setValue(const std::string& option, const std::string& value, CommandLine& commandLine) {
  Analysis& analysis = commandLine.settings.analysis;
  const auto integer = [&](const std::string& what, int& field) {
    field = toInt(value);
    if (!isWhollyInteger(value))
      commandLine.numberWarnings.push_back(readAs(what, value, std::to_string(field)));
  };
  if (option == kChannelOption) {
    commandLine.settings.channelText = value;
    return integer("--channel value", analysis.features.channel);
  }
  const char letter = option[1];
  const char digit = option.size() > 2 ? option[2] : '\0';
  const std::string what =
      (letter == 's' ? std::string("-s") + digit : std::string("-") + letter) + " value";
  switch (letter) {
    case 'd':
      commandLine.settings.toolDir = value;
      break;
    case 'l':
      integer(what, analysis.features.frameLength);
      break;
    case 'm':
      integer(what, analysis.features.mfccDim);
      break;
    case 'p':
      integer(what, analysis.features.framePeriod);
      break;
    case 't':
      analysis.search.thresholdCoef = toFloat(value);
      if (!isWhollyReal(value))
        commandLine.numberWarnings.push_back(
            readAs(what, value, shortest(analysis.search.thresholdCoef)));
      break;
    default:
      integer(what, digit == '1' ? analysis.search.searchRange1 : analysis.search.searchRange2);
  }
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Settings& settings = parsed.commandLine.settings;
  const std::size_t count = args.size();
  if (count < 3) return parsed;

  std::size_t current = 1;
  while (current < count && !args[current].empty() && args[current][0] == '-') {
    const std::string& option = args[current];
    if (takesValue(option)) {
      if (current + 1 >= count) return parsed;
      setValue(option, args[current + 1], parsed.commandLine);
      current += 2;
      continue;
    }
    // Only the letter counts: -gray is -g.
    const char letter = option.size() > 1 ? option[1] : '\0';
    if (option == kRecommendedOption) {
      settings.analysis.useRecommended();
    } else if (letter == 'g') {
      settings.ppmOutput = true;
    } else if (letter == 'r') {
      settings.analysis.refineStarts();
    } else if (letter != 's') {  // -s without 1 or 2 takes no value and does nothing
      return parsed;
    }
    ++current;
  }
  if (current >= count) return parsed;

  parsed.commandLine.wavFile = args[current];
  parsed.commandLine.timePoints.assign(args.begin() + static_cast<long>(current) + 1, args.end());
  parsed.usable = true;
  return parsed;
}

void writeUsage(std::FILE* out, const std::string& programName, const Settings& settings) {
  const FeatureParams& features = settings.analysis.features;
  const SearchParams& search = settings.analysis.search;
  std::fprintf(out, "usage: %s [option] wavFile p1 [p2...]\n\n", programName.c_str());
  std::fprintf(out, "[option]\n");
  std::fprintf(out, "  -l frame length (unit: sample, default=%d, specify 2**i)\n",
               features.frameLength);
  std::fprintf(out, "  -p frame period (unit: sample, default=%d)\n", features.framePeriod);
  std::fprintf(out, "  -m mfcc dimension (default=%d)\n", features.mfccDim);
  std::fprintf(out, "  -t threshold coefficient for new 'preUtterance' decision (default=%f)\n",
               static_cast<double>(search.thresholdCoef));
  std::fprintf(out, "  -s1 search range1 (unit: frameNum, default=%d)\n", search.searchRange1);
  std::fprintf(out, "  -s2 search range2 (unit: frameNum, default=%d)\n", search.searchRange2);
  std::fprintf(out, "  -g  ... return PPM format image\n\n");
  std::fprintf(out, "  wavFile : input wave filename. 44.1kHz, 16bit, RIFF-WAV.\n");
  std::fprintf(out, "  p1      : search start point of 'preUtterance'(unit=sec). \n");
  std::fprintf(out, "            Center of vowel utterance is the best point.\n\n");
  std::fprintf(out, "[return]\n");
  std::fprintf(out, "  vowel start point (unit: sec)\n");
}

void writeHelp(std::FILE* out, const std::string& programName) {
  writeUsage(out, programName, Settings{});
  std::fprintf(out,
               "\n[more]\n"
               "  -d folder of the tools wavdump, frame, window and mfcc. Without -d, the\n"
               "     first folder that holds all four: ../libexec/vowelstart beside this\n"
               "     program's own folder, this program's own folder, the current folder.\n"
               "  -r move each start that lies in or next to an unvoiced stretch (silence,\n"
               "     aspiration, frication) to where voicing and the vowel's energy begin,\n"
               "     to the sample; other starts are kept. Not with -g.\n"
               "  --recommended  the setting that held best in every language measured:\n"
               "     -l 1024 -t 0.6 with a refinement of its own, -r's that also moves\n"
               "     starts found in the vowel before and deep starts after a pause\n"
               "     (options after it still change the frame length and threshold)\n"
               "  --channel N  the recording's channel to measure, from 1 (default 1)\n"
               "  Recordings: WAV (PCM, float, mu-law, A-law, extensible, RF64, W64), FLAC,\n"
               "  NIST SPHERE, AIFF/AIFC, CAF, Ogg Vorbis and Opus, at any rate from 4 to\n"
               "  768 kHz: other rates than 44.1 kHz are resampled to it (libsoxr, rounded\n"
               "  to 16 bits without dither); times stay those of the recording.\n"
               "  --help     this text\n"
               "  --version  the program's version\n"
               "  The manual: man vowelstart\n");
}

std::optional<std::string> checkSettings(const Settings& settings) {
  // The channel is checked after the other features' settings, as ever, and
  // named as typed: "abc" is not channel 0, nor 99999999999 channel 2^31 - 1.
  Analysis others = settings.analysis;
  others.features.channel = 1;
  std::optional<std::string> problem = others.features.problem();
  if (!problem && settings.analysis.features.problem())
    return std::string(kChannelOption) + " " +
           (settings.channelText.empty() ? std::to_string(settings.analysis.features.channel)
                                         : settings.channelText) +
           ": channels count from 1 to " + std::to_string(kMaxChannel);
  if (!problem) problem = settings.analysis.search.problem();
  if (problem) return "checkSettings(): " + *problem;
  return std::nullopt;
}

TimePoints convertTimePoints(const std::vector<std::string>& texts, const Settings& settings) {
  TimePoints points;
  points.seconds.reserve(texts.size());
  for (const std::string& text : texts) {
    const double seconds = std::strtod(text.c_str(), nullptr);
    if (!isWhollyReal(text))
      points.numberWarnings.push_back(readAs("time point", text, shortest(seconds)));
    if (!std::isfinite(seconds)) {
      points.problem = "convertTimePoints(): time point '" + text + "' is not a finite number";
      return points;
    }
    if (!pointFrameFits(seconds, settings.analysis.features.framePeriod,
                        settings.analysis.search.searchRange1)) {
      points.problem = "convertTimePoints(): time point '" + text +
                       "' lies too far from the recording: its frame and search range "
                       "do not fit in 32 bits";
      return points;
    }
    points.seconds.push_back(seconds);
  }
  return points;
}

}  // namespace vowelstart
