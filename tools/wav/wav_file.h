// Reading RIFF/WAVE files as a stream of samples on the 16-bit scale.
//
// The header is parsed chunk by chunk from a forward-only stream (no seeking),
// so pipes and files still being written work as well as plain files. Sample
// data is then read in blocks: memory stays constant whatever the length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/wav/channel_reader.h"

namespace vowelstart::wav {

enum class SampleEncoding {
  unsignedPcm8,  // 0..255, silence at 128
  signedPcm16,
  signedPcm24,
  signedPcm32,
  float32,  // full scale is -1.0..1.0
  float64,
};

// What the fmt chunk says, after validation.
struct WavFormat {
  SampleEncoding encoding = SampleEncoding::signedPcm16;
  std::uint16_t channelCount = 0;
  std::uint32_t sampleRate = 0;  // Hz
  std::uint16_t bytesPerSample = 0;
  std::uint16_t bytesPerFrame = 0;  // one sample of every channel
};

// The header as far as the start of the sample data.
struct WavHeader {
  WavFormat format;
  // Size the data chunk claims, in bytes. Writers that stream cannot know it
  // and leave 0xFFFFFFFF or a guess; reading simply stops at the end of the
  // stream if that comes first.
  std::uint32_t dataBytes = 0;
};

// One line saying what is wrong with the file, without the path.
struct WavError {
  std::string message;
  // The file ends inside its header: no other reader may take it as empty.
  bool cutShort = false;
};

// readWavHeader's message for a file that does not begin as one.
inline constexpr char kNotRiffWave[] = "not a RIFF/WAVE file";
// ... and for one that ends inside the header of a chunk (its size, say).
inline constexpr char kHeaderCutShort[] =
    "the header is cut short (the file ends inside a chunk header)";

// Reads the RIFF header and the chunks up to the data chunk's first byte:
// the stream is left there. Unknown chunks are skipped with their padding.
std::variant<WavHeader, WavError> readWavHeader(std::istream& in);

// A double on the 16-bit scale as a float, saturating to an infinity where it
// lies beyond the float range (a plain conversion is undefined there).
float narrowToFloat(double value);

// Converts one little-endian sample to the 16-bit scale: a 16-bit sample
// keeps its value, other widths are scaled by a power of two (8-bit by 256,
// 24-bit by 1/256, 32-bit by 1/65536, floats by 32768), so no precision is
// lost beyond the final rounding to float. Floats are not clipped.
float sampleToFloat(const unsigned char* bytes, SampleEncoding encoding);

// Reads one channel of the sample data that follows a parsed header, block
// by block, whole frames only: a partial frame at the end is dropped.
class WavChannelReader final : public ChannelReader {
 public:
  // channelIndex is 0-based and must be below header.format.channelCount.
  WavChannelReader(std::istream& in, const WavHeader& header, std::uint16_t channelIndex);

  // Fills samples with the next values of the channel (up to blockFrames of
  // them) and returns how many; 0 at the end of the data.
  std::size_t readBlock(std::vector<float>& samples) override;

  // Moves past the next `frames` frames without reading them (by seeking:
  // the stream must be a file). Returns how many there were; fewer when the
  // data ends first or the stream cannot seek.
  std::uint64_t skipFrames(std::uint64_t frames) override;

  // True when the end came from a read error rather than the end of data.
  bool readFailed() const override { return in_.bad(); }

  std::optional<double> firstNonFiniteSecond() const override;

  std::size_t blockFrames() const override { return blockFrames_; }

 private:
  std::istream& in_;
  WavFormat format_;
  std::size_t channelOffset_;
  std::uint64_t bytesLeft_;
  std::uint64_t position_ = 0;  // frames read or skipped
  std::optional<std::uint64_t> firstNonFinite_;
  std::size_t blockFrames_;
  std::vector<unsigned char> bytes_;
};

}  // namespace vowelstart::wav
