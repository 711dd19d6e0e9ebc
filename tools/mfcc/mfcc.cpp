// mfcc: mel-frequency cepstral coefficients of float32 records (SPTK syntax).
#include <cstdio>
#include <span>
#include <sstream>
#include <string>

#include "tools/dsp/float_stream.h"
#include "tools/dsp/mfcc_batch.h"
#include "tools/dsp/tool_cli.h"
#include "tools/dsp/tool_params.h"

namespace {

using namespace vowelstart::dsp;

// Source of the numeric defaults in the usage text. The [0] of -w, the [2^n] of -L and the [FALSE]
// of the flags are typed in by hand there, so a change to those defaults must be made in both
// places.
const MFCCParams kDefaults{};

// A stream prints a floating-point default in short form, 0.97 as 0.97, where std::to_string would
// give 0.970000.
std::string makeUsage() {
  std::ostringstream text;
  text << "\n"
       << " mfcc - MFCC analysis\n"
       << "\n"
       << "  usage:\n"
       << "       mfcc [ options ] [ infile ] > stdout\n"
       << "  options:\n"
       << "       -a a  : pre-emphasis coefficient              [" << kDefaults.preEmphasis << "]\n"
       << "       -c c  : liftering coefficient                 [" << kDefaults.lifter << "]\n"
       << "       -e e  : flooring value for calculating log(x) [" << kDefaults.logFloor << "]\n"
       << "               in filterbank analysis\n"
       << "               if x < e, then x = e\n"
       << "       -s s  : sampling frequency (kHz)              [" << kDefaults.samplingRateKHz
       << "]\n"
       << "       -f s  : same as -s\n"
       << "       -l l  : frame length of input                 [" << kDefaults.recordLength
       << "]\n"
       << "       -L L  : frame length for fft                  [2^n]\n"
       << "               default value 2^n satisfies l < 2^n\n"
       << "       -m m  : order of cepstrum                     [" << kDefaults.order << "]\n"
       << "       -n n  : order of channel for mel-filter bank  [" << kDefaults.channelCount
       << "]\n"
       << "       -w w  : type of window                        [0]\n"
       << "                  0 (hamming)\n"
       << "                  1 (do not use a window function)\n"
       << "       -d    : without using fft algorithm (use dft) [FALSE]\n"
       << "       -E    : output energy                         [FALSE]\n"
       << "       -0    : output 0'th static coefficient        [FALSE]\n"
       << "\n"
       << "       if -E or -0 option is given, the value is output\n"
       << "       after the MFCC. Also, if both -E and -0 option are\n"
       << "       given, 0'th static coefficient C0 is output before energy E.\n"
       << "\n"
       << "       -h    : print this message\n"
       << "  infile:\n"
       << "       sequence (float)   [stdin]\n"
       << "  stdout:\n"
       << "       mfcc (float)\n"
       << "  note:\n"
       << "       Coefficients c(n) to c(m), when m >= n, are written as 0, the\n"
       << "       DCT-II's value at index n. SPTK 3.9 writes there values read\n"
       << "       past the end of its DCT (at c(n): the spectrum's share above\n"
       << "       channel n's peak, liftered, divided by sqrt(n)). All other\n"
       << "       values equal SPTK 3.9's bit for bit.\n"
       << "\n";
  return text.str();
}

// Parameters are settled before the input is opened, so a refused option stops the run first. Each
// round then reads as many records as the analyzer asks for and has it write its results straight
// into room reserved in the writer.
void mfccMain(const ParsedArguments& args) {
  const MFCCParams params = mfccParamsFrom(args);
  MFCCBatchAnalyzer analyzer(params);
  const InputFile input = openInput(args.inputPath);
  FloatReader reader(input.stream(), input.name());
  FloatWriter writer(stdout);
  for (;;) {
    // Asked again every round, so the batch size may change between rounds. It must be at least 1:
    // with 0 the test that ends the loop, count < batch, could not become true.
    const std::size_t batch = analyzer.recordsToGiveNext();
    // Whole records only: a partial one at the end is dropped.
    const std::span<const float> values = reader.next(analyzer.recordLength() * batch);
    // Values to records: 512 values at a record length of 256 are 2 records.
    const std::size_t count = values.size() / analyzer.recordLength();
    // count is 0 when the input is empty or ended exactly with the previous batch; there is then
    // nothing to analyze and no output to reserve. Otherwise the reserved room is outputSize()
    // floats for each record.
    if (count > 0) analyzer.analyze(values, writer.append(analyzer.outputSize() * count));
    // A short batch marks the end of the input: 2 records where 4 were asked for are analyzed,
    // then the loop stops. A full last batch costs one more round, which reads nothing.
    if (count < batch) break;
  }
  // Reached for empty input too, after a loop that appended nothing.
  writer.finish();
}

}  // namespace

// The usage text is built on every start, whether or not it gets printed, since it is passed as a
// finished string.
int main(int argc, char** argv) {
  return runReportingFailures("mfcc", makeUsage(), argc, argv, kMFCCSyntax.valueLetters,
                              kMFCCSyntax.flagLetters, mfccMain);
}
