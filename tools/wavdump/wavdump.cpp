// wavdump: writes one channel of a RIFF/WAVE file to standard output as raw
// native 32-bit floats on the 16-bit scale, the input of frame/window/mfcc.
//
//   wavdump [-C] -f FILE
//
// FILE is always the last argument, so a path that begins with "-" is still
// a path.
#include <cstdio>
#include <span>
#include <vector>

#include "tools/dsp/float_stream.h"
#include "tools/dsp/tool_cli.h"
#include "tools/wav/wav_input.h"

namespace {

using namespace vowelstart::dsp;
using vowelstart::wav::WavInput;

constexpr char kUsage[] =
    "usage: wavdump [-C] -f FILE\n"
    "  writes channel C of the RIFF/WAVE file FILE to standard output as 32-bit\n"
    "  native floats on the 16-bit scale (sample 1000 becomes 1000.0)\n"
    "  -C       channel, counted from 1 (default: -1, the first)\n"
    "  -f FILE  the input file; always the last argument\n"
    "  -h       print this text\n"
    "  reads PCM (8, 16, 24, 32 bits) and IEEE float (32, 64 bits) at 44100 Hz\n";

void dump(const ParsedArguments& args) {
  WavInput input(*args.inputPath, vowelstart::wav::channelFrom(args));
  std::vector<float> samples;
  samples.reserve(input.reader().blockFrames());
  FloatWriter out(stdout);
  while (const std::size_t count = input.reader().readBlock(samples))
    out.write(std::span<const float>(samples.data(), count));
  out.finish();
  input.checkRead();
}

}  // namespace

int main(int argc, char** argv) {
  return runReportingFailures("wavdump", kUsage, argc, argv, vowelstart::wav::parseWavdumpArguments,
                              dump);
}
