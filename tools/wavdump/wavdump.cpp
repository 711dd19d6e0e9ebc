// wavdump: writes one channel of a RIFF/WAVE file to standard output as raw
// native 32-bit floats on the 16-bit scale, the input of frame/window/mfcc.
//
//   wavdump [-C] -f FILE
//
// FILE is always the last argument, so a path that begins with "-" is still
// a path.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/dsp/binary_stdio.h"
#include "tools/dsp/float_stream.h"
#include "tools/wav/wav_file.h"

namespace {

using vowelstart::wav::WavChannelReader;
using vowelstart::wav::WavError;
using vowelstart::wav::WavHeader;

// Every time vowelstart prints is computed at this rate.
constexpr std::uint32_t kRequiredSampleRate = 44100;

constexpr int kUsageStatus = 1;
constexpr int kFailureStatus = 2;

constexpr char kUsage[] =
    "usage: wavdump [-C] -f FILE\n"
    "  writes channel C of the RIFF/WAVE file FILE to standard output as 32-bit\n"
    "  native floats on the 16-bit scale (sample 1000 becomes 1000.0)\n"
    "  -C       channel, counted from 1 (default: -1, the first)\n"
    "  -f FILE  the input file; always the last argument\n"
    "  -h       print this text\n"
    "  reads PCM (8, 16, 24, 32 bits) and IEEE float (32, 64 bits) at 44100 Hz\n";

int usageError(const std::string& problem) {
  std::fprintf(stderr, "wavdump: %s\n%s", problem.c_str(), kUsage);
  return kUsageStatus;
}

int fileError(const std::string& path, const std::string& problem) {
  std::fprintf(stderr, "wavdump: %s: %s\n", path.c_str(), problem.c_str());
  return kFailureStatus;
}

// The stream's failure leaves errno set by the read that failed.
int readError(const std::string& path, const std::string& what) {
  const int cause = errno;
  return fileError(path, cause != 0 ? what + ": " + std::strerror(cause) : what);
}

// "-2" gives 2; anything else that is not a channel number gives 0.
unsigned long parseChannel(std::string_view option) {
  if (option.size() < 2 || option.size() > 6 || option[0] != '-') return 0;
  unsigned long channel = 0;
  for (const char digit : option.substr(1)) {
    if (digit < '0' || digit > '9') return 0;
    channel = channel * 10 + static_cast<unsigned long>(digit - '0');
  }
  return channel;
}

int dump(const std::string& path, unsigned long channel) {
  std::ifstream in;
  errno = 0;
  in.open(path, std::ios::binary);
  if (!in.is_open())
    return fileError(path, std::string("cannot open: ") +
                               (errno != 0 ? std::strerror(errno) : "unknown error"));

  auto parsed = vowelstart::wav::readWavHeader(in);
  if (const auto* failure = std::get_if<WavError>(&parsed)) {
    if (in.bad()) return readError(path, "read error in the header");
    return fileError(path, failure->message);
  }
  const WavHeader& header = std::get<WavHeader>(parsed);
  if (header.format.sampleRate != kRequiredSampleRate)
    return fileError(path, "sample rate is " + std::to_string(header.format.sampleRate) +
                               " Hz; only " + std::to_string(kRequiredSampleRate) +
                               " Hz is supported");
  if (channel > header.format.channelCount)
    return fileError(path, "channel " + std::to_string(channel) + " does not exist (the file has " +
                               std::to_string(header.format.channelCount) + ")");

  vowelstart::dsp::useBinaryStdio();
  errno = 0;
  WavChannelReader reader(in, header, static_cast<std::uint16_t>(channel - 1));
  std::vector<float> samples;
  samples.reserve(reader.blockFrames());
  try {
    vowelstart::dsp::FloatWriter out(stdout);
    while (const std::size_t count = reader.readBlock(samples))
      out.write(std::span<const float>(samples.data(), count));
    out.finish();
  } catch (const std::runtime_error& error) {
    return fileError("standard output", error.what());
  }
  if (reader.readFailed()) return readError(path, "read error in the sample data");
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 1 && args[0] == "-h") {
    std::fputs(kUsage, stdout);
    return EXIT_SUCCESS;
  }
  if (args.size() < 2 || args[args.size() - 2] != "-f") return usageError("missing -f FILE");

  unsigned long channel = 1;
  for (std::size_t i = 0; i + 2 < args.size(); ++i) {
    if (args[i] == "-h") {
      std::fputs(kUsage, stdout);
      return EXIT_SUCCESS;
    }
    channel = parseChannel(args[i]);
    if (channel == 0) return usageError("invalid option " + std::string(args[i]));
  }
  return dump(std::string(args.back()), channel);
}
