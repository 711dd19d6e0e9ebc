// wavdump's input: its command line, and the recording it reads. A WAV file
// at SAMPLE_RATE that our own reader takes is read by it, exactly as ever;
// every other recording through libsndfile, resampled to SAMPLE_RATE where
// its rate differs (decoded_reader.h). The program's in-process features
// and -r open recordings through the same class, so a file gives the same
// samples, and is refused the same way, on every road.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "tools/dsp/tool_cli.h"
#include "tools/wav/channel_reader.h"
#include "tools/wav/decoded_reader.h"
#include "tools/wav/wav_file.h"

namespace vowelstart::wav {

// "[-C] -f FILE" (FILE is always last, so a path that begins with "-" is
// still a path), or "-h". Throws dsp::ToolError to refuse it.
dsp::ParsedArguments parseWavdumpArguments(int argc, const char* const* argv);

// The channel the arguments ask for, counted from 1 (default 1).
int channelFrom(const dsp::ParsedArguments& args);

// One channel of a checked recording, positioned at its first sample.
class WavInput {
 public:
  // Throws dsp::ToolError naming the path: kStatusUnusableInput for a file
  // that cannot be opened or is not one we read, kStatusFailure for a read
  // error in the header.
  WavInput(const std::string& path, int channel);
  WavInput(const WavInput&) = delete;
  WavInput& operator=(const WavInput&) = delete;
  WavInput(WavInput&&) = delete;
  WavInput& operator=(WavInput&&) = delete;

  // The samples of the channel that a WAV file our reader takes holds: what
  // the data chunk claims, or less when the file ends first. Nothing when
  // the file's size cannot be learnt, or for other recordings (whose headers
  // are not trusted with it). The file stays where it was.
  std::optional<std::uint64_t> sampleCount();
  ChannelReader& reader() { return own_ ? static_cast<ChannelReader&>(*own_) : *decoded_; }

  // After the last block: throws dsp::ToolError if a sample read was NaN or
  // infinite, or if the samples ended on a read error rather than at the
  // end of the data.
  void checkRead() const;

 private:
  std::string path_;
  std::ifstream in_;
  WavHeader header_;
  std::optional<WavChannelReader> own_;
  std::unique_ptr<DecodedChannelReader> decoded_;
};

}  // namespace vowelstart::wav
