// wavdump's input: its command line, and the checks it makes of a file before
// any sample is read (the file opens, it is a WAV file it reads, its rate is
// SAMPLE_RATE, the channel exists). The program's in-process features open
// recordings through the same class, so a file is refused the same way on
// either road.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "tools/dsp/tool_cli.h"
#include "tools/wav/wav_file.h"

namespace vowelstart::wav {

// "[-C] -f FILE" (FILE is always last, so a path that begins with "-" is
// still a path), or "-h". Throws dsp::ToolError to refuse it.
dsp::ParsedArguments parseWavdumpArguments(int argc, const char* const* argv);

// The channel the arguments ask for, counted from 1 (default 1).
int channelFrom(const dsp::ParsedArguments& args);

// One channel of a checked WAV file, positioned at its first sample.
class WavInput {
 public:
  // Throws dsp::ToolError naming the path: kStatusUnusableInput for a file
  // that cannot be opened or is not one we read, kStatusFailure for a read
  // error in the header.
  WavInput(const std::string& path, int channel);
  WavInput(const WavInput&) = delete;
  WavInput& operator=(const WavInput&) = delete;

  const WavHeader& header() const { return header_; }

  // The samples of the channel that the file holds: what the data chunk
  // claims, or less when the file ends first. Nothing when the file's size
  // cannot be learnt. The file stays where it was.
  std::optional<std::uint64_t> sampleCount();
  WavChannelReader& reader() { return *reader_; }

  // After the last block: throws dsp::ToolError if the samples ended on a
  // read error rather than at the end of the data.
  void checkRead() const;

 private:
  std::string path_;
  std::ifstream in_;
  WavHeader header_;
  std::optional<WavChannelReader> reader_;
};

}  // namespace vowelstart::wav
