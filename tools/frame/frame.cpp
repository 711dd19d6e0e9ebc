// frame: cuts a float32 sample stream into overlapping frames (SPTK syntax).
#include <cstdio>
#include <string>

#include "tools/dsp/float_stream.h"
#include "tools/dsp/framing.h"
#include "tools/dsp/tool_cli.h"
#include "tools/dsp/tool_params.h"

namespace {

using namespace vowelstart::dsp;

// The usage text prints its length and period from here, so it follows FramingParams when those
// defaults change.
constexpr FramingParams kDefaults{};

// Built during static initialization, before main() runs. By the note's formula, l = 256 and p =
// 100 put samples 72 .. 327 in frame 2.
const std::string kUsage =
    "\n"
    " frame - extract frame from data sequence\n"
    "\n"
    "  usage:\n"
    "       frame [ options ] [ infile ] > stdout\n"
    "  options:\n"
    "       -l l  : frame length          [" +
    std::to_string(kDefaults.length) +
    "]\n"
    "       -p p  : frame period          [" +
    std::to_string(kDefaults.period) +
    "]\n"
    "       -n    : no center start point [FALSE]\n"
    "       -h    : print this message\n"
    "  infile:\n"
    "       data sequence (float)         [stdin]\n"
    "  stdout:\n"
    "       extracted data sequence (float)\n"
    "  note:\n"
    "       frame i holds samples i*p - l/2 .. i*p - l/2 + l - 1 (without -n:\n"
    "       i*p .. i*p + l - 1); samples outside the input are 0\n"
    "\n";

// The options are checked before the input is opened, so a refused length or period never touches
// the file. The reader works on input's stream, so input is declared first and destroyed after it.
void frameMain(const ParsedArguments& args) {
  const FramingParams params = framingParamsFrom(args);
  const InputFile input = openInput(args.inputPath);
  FloatReader reader(input.stream(), input.name());
  FloatWriter writer(stdout);
  Framer framer(params);
  while (framer.next(reader)) writer.write(framer.frame());
  writer.finish();
}

}  // namespace

// frameMain() gets its arguments already split by kFrameSyntax, and the returned value becomes the
// exit status.
int main(int argc, char** argv) {
  return runReportingFailures("frame", kUsage, argc, argv, kFrameSyntax.valueLetters,
                              kFrameSyntax.flagLetters, frameMain);
}
