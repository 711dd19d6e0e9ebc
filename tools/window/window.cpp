// window: multiplies each record of float32 values by a data window (SPTK syntax).
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "tools/dsp/float_stream.h"
#include "tools/dsp/tool_cli.h"
#include "tools/dsp/tool_params.h"
#include "tools/dsp/window.h"

namespace {

using namespace vowelstart::dsp;

// Cuts a stream of floats into records of fixed length, applies one data window to each and writes
// records of the output length to standard output. main hands windowMain to runReportingFailures;
// windowMain builds the window once, then loops over the input until a full record can no longer
// be had.
const WindowParams kDefaults{};

// Built from kDefaults during static initialisation, so it must stay defined after it. The
// normalization default is a literal and does not follow kDefaults.
const std::string kUsage =
    "\n"
    " window - data windowing\n"
    "\n"
    "  usage:\n"
    "       window [ options ] [ infile ] > stdout\n"
    "  options:\n"
    "       -l l  : frame length of input  [" +
    std::to_string(kDefaults.length) +
    "]\n"
    "       -L L  : frame length of output [l]\n"
    "       -n n  : type of normalization  [" +
    "1" +
    "]\n"
    "                 0 none\n"
    "                 1 normalize by power\n"
    "                 2 normalize by magnitude\n"
    "                 (any other value: none)\n"
    "       -w w  : type of window         [" +
    std::to_string(static_cast<int>(kDefaults.type)) +
    "]\n"
    "                 0 (Blackman)\n"
    "                 1 (Hamming)\n"
    "                 2 (Hanning)\n"
    "                 3 (Bartlett)\n"
    "                 4 (trapezoid)\n"
    "                 5 (rectangular)\n"
    "       -h    : print this message\n"
    "  infile:\n"
    "       data sequence (float)          [stdin]\n"
    "  stdout:\n"
    "       windowed data sequence (float)\n"
    "  note:\n"
    "       the windows' denominator is l - 1; the output is padded with\n"
    "       zeros or cut to L values; a last incomplete record is dropped\n"
    "\n";

void windowMain(const ParsedArguments& args) {
  const WindowParams params = windowParamsFrom(args);
  const std::vector<double> window = makeWindow(params.type, params.length, params.normalization);

  const InputFile input = openInput(args.inputPath);
  FloatReader reader(input.stream(), input.name());
  FloatWriter writer(stdout);
  const auto recordLength = static_cast<std::size_t>(params.length);
  const auto outputSize = static_cast<std::size_t>(params.outputLength);
  // Must exceed neither length, since it bounds the values taken from the record and marks where
  // the zero fill starts in the output.
  const std::size_t windowed = params.windowedLength();
  for (;;) {
    const std::span<const float> record = reader.next(recordLength);
    // A short record means the input has ended: with length 4, ten values give two records and the
    // last two are dropped.
    if (record.size() < recordLength) break;
    const std::span<float> output = writer.append(outputSize);
    applyWindow(record.data(), window.data(), output.data(), windowed);
    // With 400 values windowed and an output length of 512, this zeroes the last 112; when the
    // output is the shorter, nothing is left to fill.
    std::fill(output.begin() + static_cast<std::ptrdiff_t>(windowed), output.end(), 0.0f);
  }
  writer.finish();
}

}  // namespace

int main(int argc, char** argv) {
  return runReportingFailures("window", kUsage, argc, argv, kWindowSyntax.valueLetters,
                              kWindowSyntax.flagLetters, windowMain);
}
