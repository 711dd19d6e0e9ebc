// wavdump: writes one channel of a RIFF/WAVE file to standard output as raw
// native 32-bit floats on the 16-bit scale, the input of frame/window/mfcc.
//
//   wavdump [-C] -f FILE
//
// FILE is always the last argument, so a path that begins with "-" is still
// a path.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/dsp/float_stream.h"
#include "tools/dsp/tool_cli.h"
#include "tools/wav/wav_file.h"

namespace {

using namespace vowelstart::dsp;
using vowelstart::wav::WavChannelReader;
using vowelstart::wav::WavError;
using vowelstart::wav::WavHeader;

// Every time vowelstart prints is computed at this rate.
constexpr std::uint32_t kRequiredSampleRate = 44100;

// The channel option is a dash and the channel's number; it is stored under
// this letter, the one the usage text shows.
constexpr char kChannelLetter = 'C';

constexpr char kUsage[] =
    "usage: wavdump [-C] -f FILE\n"
    "  writes channel C of the RIFF/WAVE file FILE to standard output as 32-bit\n"
    "  native floats on the 16-bit scale (sample 1000 becomes 1000.0)\n"
    "  -C       channel, counted from 1 (default: -1, the first)\n"
    "  -f FILE  the input file; always the last argument\n"
    "  -h       print this text\n"
    "  reads PCM (8, 16, 24, 32 bits) and IEEE float (32, 64 bits) at 44100 Hz\n";

ToolError usageError(const std::string& problem) {
  return ToolError(problem, kStatusFailure, true);
}

// A file that is not one wavdump reads: named, with what is wrong.
ToolError unusableFile(const std::string& path, const std::string& problem) {
  return ToolError(path + ": " + problem, kStatusUnusableInput);
}

// The stream's failure leaves errno set by the read that failed.
ToolError readError(const std::string& path, const std::string& what) {
  const int cause = errno;
  return ToolError(path + ": " + (cause != 0 ? what + ": " + std::strerror(cause) : what));
}

// "-2" is channel 2; anything else is not a channel option.
bool isChannelOption(std::string_view option) {
  if (option.size() < 2 || option.size() > 6 || option[0] != '-') return false;
  bool nonZero = false;
  for (const char digit : option.substr(1)) {
    if (digit < '0' || digit > '9') return false;
    nonZero = nonZero || digit != '0';
  }
  return nonZero;
}

ParsedArguments parseWavdumpArguments(int argc, const char* const* argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ParsedArguments parsed;
  if (args.size() == 1 && args[0] == "-h") {
    parsed.help = true;
    return parsed;
  }
  if (args.size() < 2 || args[args.size() - 2] != "-f") throw usageError("missing -f FILE");
  for (std::size_t i = 0; i + 2 < args.size(); ++i) {
    if (args[i] == "-h") {
      parsed.help = true;
      return parsed;
    }
    if (!isChannelOption(args[i])) throw usageError("invalid option " + std::string(args[i]));
    parsed.options.emplace_back(kChannelLetter, std::string(args[i].substr(1)));
  }
  parsed.inputPath = std::string(args.back());
  return parsed;
}

void dump(const ParsedArguments& args) {
  int channel = 1;
  for (const auto& [letter, value] : args.options)
    if (letter == kChannelLetter) channel = parseWholeNumber(letter, value);
  const std::string& path = *args.inputPath;

  std::ifstream in;
  errno = 0;
  in.open(path, std::ios::binary);
  if (!in.is_open())
    throw unusableFile(
        path, std::string("cannot open: ") + (errno != 0 ? std::strerror(errno) : "unknown error"));

  auto parsed = vowelstart::wav::readWavHeader(in);
  if (const auto* failure = std::get_if<WavError>(&parsed)) {
    if (in.bad()) throw readError(path, "read error in the header");
    throw unusableFile(path, failure->message);
  }
  const WavHeader& header = std::get<WavHeader>(parsed);
  if (header.format.sampleRate != kRequiredSampleRate)
    throw unusableFile(path, "sample rate is " + std::to_string(header.format.sampleRate) +
                                 " Hz; only " + std::to_string(kRequiredSampleRate) +
                                 " Hz is supported");
  if (channel > header.format.channelCount)
    throw unusableFile(path, "channel " + std::to_string(channel) +
                                 " does not exist (the file has " +
                                 std::to_string(header.format.channelCount) + ")");

  errno = 0;
  WavChannelReader reader(in, header, static_cast<std::uint16_t>(channel - 1));
  std::vector<float> samples;
  samples.reserve(reader.blockFrames());
  FloatWriter out(stdout);
  while (const std::size_t count = reader.readBlock(samples))
    out.write(std::span<const float>(samples.data(), count));
  out.finish();
  if (reader.readFailed()) throw readError(path, "read error in the sample data");
}

}  // namespace

int main(int argc, char** argv) {
  return runReportingFailures("wavdump", kUsage, argc, argv, parseWavdumpArguments, dump);
}
