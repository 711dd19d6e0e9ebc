// One channel of a recording as a stream of samples at SAMPLE_RATE, on the
// 16-bit scale (sample 1000 of a 16-bit file is 1000.0), block by block:
// memory stays constant whatever the length. Two readers give it: our own
// for the WAV files it reads at 44.1 kHz (wav_file.h), libsndfile with
// libsoxr for every other recording (decoded_reader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vowelstart::wav {

class ChannelReader {
 public:
  virtual ~ChannelReader() = default;

  // Fills samples with the next values of the channel (up to blockFrames()
  // of them) and returns how many; 0 at the end.
  virtual std::size_t readBlock(std::vector<float>& samples) = 0;

  // Moves past the next `frames` samples. Returns how many there were; fewer
  // when the recording ends first or the move fails.
  virtual std::uint64_t skipFrames(std::uint64_t frames) = 0;

  // True when the end came from a read error rather than the end of data.
  virtual bool readFailed() const = 0;

  // Where the first sample read that is NaN or infinite on the 16-bit scale
  // lies, in seconds from the start; none so far when empty. Such samples
  // are handed out as 0 and the reading goes on, so that a caller sees every
  // block it asked for and refuses the recording once it is done
  // (WavInput::checkRead).
  virtual std::optional<double> firstNonFiniteSecond() const = 0;

  virtual std::size_t blockFrames() const = 0;

 protected:
  ChannelReader() = default;
  ChannelReader(const ChannelReader&) = default;
  ChannelReader& operator=(const ChannelReader&) = default;
};

}  // namespace vowelstart::wav
