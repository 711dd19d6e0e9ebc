/*
 * Turns parsed options into the parameter structs of framing, windowing and MFCC analysis. Each
 * function starts from the struct's defaults, applies the options in command-line order so that a
 * repeated value replaces the earlier one, and checks the result after the loop. A refusal is
 * thrown as a ToolError.
 */
#include "tools/dsp/tool_params.h"

#include <algorithm>

namespace vowelstart::dsp {
namespace {

// Codes other than 1 and 2, negative ones included, mean no normalization.
WindowNormalization normalizationOf(int code) {
  if (code == 1) return WindowNormalization::power;
  if (code == 2) return WindowNormalization::magnitude;
  return WindowNormalization::none;
}

}  // namespace

ParsedArguments parseToolArguments(const std::vector<std::string>& arguments, ToolSyntax syntax) {
  // The first entry fills the program name's place, which parseArguments() skips. The pointers
  // refer to the caller's strings, and the parsed result holds copies.
  std::vector<const char*> argv{"tool"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return parseArguments(static_cast<int>(argv.size()), argv.data(), syntax.valueLetters,
                        syntax.flagLetters);
}

FramingParams framingParamsFrom(const ParsedArguments& args) {
  FramingParams params;
  for (const auto& [letter, value] : args.options) {
    if (letter == 'l') params.length = parseWholeNumber(letter, value);
    if (letter == 'p') params.period = parseWholeNumber(letter, value);
    // Each -n flips the setting, so giving it twice restores the default.
    if (letter == 'n') params.centred = !params.centred;
  }
  checkFrameLength(params.length, "frame length (-l)");
  if (params.period < 1) throw ToolError("frame period (-p) must be at least 1");
  return params;
}

std::size_t WindowParams::windowedLength() const {
  // A length of 400 with an output length of 512 gives 400; with an output length of 300 it gives
  // 300.
  return static_cast<std::size_t>(std::min(length, outputLength));
}

WindowParams windowParamsFrom(const ParsedArguments& args) {
  WindowParams params;
  int outputLength = 0;
  int normalization = 1;
  int type = static_cast<int>(params.type);
  for (const auto& [letter, value] : args.options) {
    if (letter == 'l') params.length = parseWholeNumber(letter, value);
    if (letter == 'L') outputLength = parseWholeNumber(letter, value);
    if (letter == 'n') normalization = parseWholeNumber(letter, value);
    if (letter == 'w') type = parseWholeNumber(letter, value);
  }
  // Settled after the loop so that -L may come before -l. An explicit -L 0 acts as if -L were
  // absent.
  params.outputLength = outputLength == 0 ? params.length : outputLength;
  checkFrameLength(params.length, "frame length (-l)");
  checkFrameLength(params.outputLength, "output frame length (-L)");
  // Must precede the cast, which would accept any number as a window type.
  if (type < 0 || type > 5) throw ToolError("unknown window type " + std::to_string(type));
  params.type = static_cast<WindowType>(type);
  params.normalization = normalizationOf(normalization);
  return params;
}

MFCCParams mfccParamsFrom(const ParsedArguments& args) {
  MFCCParams params;
  for (const auto& [letter, value] : args.options) {
    switch (letter) {
      case 'a':
        params.preEmphasis = parseReal(letter, value);
        break;
      case 'c':
        params.lifter = parseWholeNumber(letter, value);
        break;
      case 'e':
        params.logFloor = parseReal(letter, value);
        break;
      case 's':
      case 'f':
        params.samplingRateKHz = parseReal(letter, value);
        break;
      case 'l':
        params.recordLength = parseWholeNumber(letter, value);
        break;
      case 'L':
        params.fftLength = parseWholeNumber(letter, value);
        // Refused here because 0 inside MFCCParams means an automatic length, so problem() would
        // let an explicit -L 0 pass.
        if (params.fftLength <= 0) throw ToolError("FFT length (-L) must be positive");
        break;
      case 'm':
        params.order = parseWholeNumber(letter, value);
        break;
      case 'n':
        params.channelCount = parseWholeNumber(letter, value);
        break;
      case 'w':
        // Only 0 selects the Hamming window; any other whole number turns windowing off.
        params.hammingWindow = parseWholeNumber(letter, value) == 0;
        break;
      case 'd':
        params.directDft = !params.directDft;
        break;
      case 'E':
        ++params.extraCount;
        break;
      case '0':
        // One -0 writes c0, and -0 with -E writes c0 then E in either order. Two -0 flip c0First
        // back, so E is written twice.
        ++params.extraCount;
        params.c0First = !params.c0First;
        break;
      default:
        break;
    }
  }
  // Checked once all options are in, since some limits tie two of them together, such as the FFT
  // length and the frame length.
  if (const auto problem = params.problem()) throw ToolError(*problem);
  return params;
}

}  // namespace vowelstart::dsp
