// What the options of frame, window and mfcc mean: their parsed arguments
// turned into DSP parameters, with SPTK's defaults. The tools' mains and the
// program's in-process features both read options through these, so an
// option means the same wherever it is given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/dsp/framing.h"
#include "tools/dsp/mfcc.h"
#include "tools/dsp/tool_cli.h"
#include "tools/dsp/window.h"

namespace vowelstart::dsp {

// The letters of a tool that take a value, and those that are flags.
struct ToolSyntax {
  std::string_view valueLetters;
  std::string_view flagLetters;
};

inline constexpr ToolSyntax kFrameSyntax{"lp", "n"};
inline constexpr ToolSyntax kWindowSyntax{"lLnw", ""};
inline constexpr ToolSyntax kMFCCSyntax{"acesflLmnw", "dE0"};

// A tool's arguments (without the program's name) read in its syntax.
ParsedArguments parseToolArguments(const std::vector<std::string>& arguments, ToolSyntax syntax);

// frame: -l length, -p period, -n (toggles centring). Refuses a length
// outside 1 .. kMaxFrameLength and a period below 1.
FramingParams framingParamsFrom(const ParsedArguments& args);

struct WindowParams {
  int length = 256;        // -l: values per input record
  int outputLength = 256;  // -L: values per output record (padded with zeros or cut)
  WindowType type = WindowType::blackman;                          // -w
  WindowNormalization normalization = WindowNormalization::power;  // -n

  // Values of a record that are windowed: the rest of the output is zeros.
  std::size_t windowedLength() const;
};

// window: -l, -L (default: -l), -n (1 power, 2 magnitude, any other none),
// -w 0..5. Refuses lengths outside 1 .. kMaxFrameLength and other types.
WindowParams windowParamsFrom(const ParsedArguments& args);

// mfcc: -a -c -e -s/-f -l -L -m -n -w -d -E -0, as SPTK 3.9 reads them.
// Refuses parameters with a problem().
MFCCParams mfccParamsFrom(const ParsedArguments& args);

}  // namespace vowelstart::dsp
