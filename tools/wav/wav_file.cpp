// WAV file reading for wavdump.
#include "tools/wav/wav_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace vowelstart::wav {
namespace {

// Turns a RIFF/WAVE byte stream into one channel of float samples on the 16-bit scale.
// readWavHeader walks the chunks, has parseFmt validate the fmt chunk, and leaves the stream at
// the first data byte; a WavChannelReader must then be built on that same stream. Its readBlock
// decodes whole frames through sampleToFloat, while bytesLeft_ and position_ carry the place from
// call to call. Header problems come back as WavError values, and a NaN or infinite sample is
// noted for the caller to ask about after reading.
constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatFloat = 0x0003;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// parseFmt reads offsets 0 to 15 without a check of its own, so readWavHeader must refuse a
// smaller chunk first.
constexpr std::size_t kPlainFmtBytes = 16;
constexpr std::size_t kExtensibleFmtBytes = 40;

// The sample data is read in blocks of about this many bytes.
constexpr std::size_t kBlockBytes = 64 * 1024;

// An extensible fmt chunk names its real format by a GUID whose first four
// bytes are the plain format tag and whose other twelve are these.
constexpr std::array<unsigned char, 12> kSubformatGuidTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                              0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t readU16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t readU32(const unsigned char* bytes) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
  // 24 would not fit.
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint64_t readU64(const unsigned char* bytes) {
  return static_cast<std::uint64_t>(readU32(bytes)) |
         (static_cast<std::uint64_t>(readU32(bytes + 4)) << 32);
}

// On a short read gcount() still tells how many bytes came, which readWavHeader uses to tell a
// clean end from a cut chunk header.
bool readExactly(std::istream& in, unsigned char* bytes, std::size_t count) {
  in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
  return static_cast<std::size_t>(in.gcount()) == count;
}

// Reads and discards rather than seeks, so pipes work. Running out of stream is not reported here:
// the next readExactly then gets 0 bytes.
void skip(std::istream& in, std::uint64_t count) { in.ignore(static_cast<std::streamsize>(count)); }

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

WavError error(std::string message) { return WavError{std::move(message)}; }

// fmt must hold at least 16 bytes, and 40 once size says so. size is the chunk's claimed length,
// which may exceed the buffer, and serves only for the extensible check.
std::variant<WavFormat, WavError> parseFmt(const unsigned char* fmt, std::uint32_t size) {
  std::uint16_t tag = readU16(fmt);
  WavFormat format;
  format.channelCount = readU16(fmt + 2);
  format.sampleRate = readU32(fmt + 4);
  format.bytesPerFrame = readU16(fmt + 12);
  const std::uint16_t bitsPerSample = readU16(fmt + 14);

  if (tag == kFormatExtensible) {
    if (size < kExtensibleFmtBytes)
      return error("extensible fmt chunk is " + std::to_string(size) + " bytes, needs " +
                   std::to_string(kExtensibleFmtBytes));
    const std::uint32_t subformat = readU32(fmt + 24);
    // The upper half must be zero before the narrowing below, or a subformat of 0x00010001 would
    // pass as tag 1, PCM.
    if (subformat > 0xFFFF ||
        !std::equal(kSubformatGuidTail.begin(), kSubformatGuidTail.end(), fmt + 28))
      return error("unsupported extensible subformat (not PCM or IEEE float)");
    tag = static_cast<std::uint16_t>(subformat);
  }

  if (tag == kFormatPcm) {
    switch (bitsPerSample) {
      case 8:
        format.encoding = SampleEncoding::unsignedPcm8;
        break;
      case 16:
        format.encoding = SampleEncoding::signedPcm16;
        break;
      case 24:
        format.encoding = SampleEncoding::signedPcm24;
        break;
      case 32:
        format.encoding = SampleEncoding::signedPcm32;
        break;
      default:
        return error("unsupported PCM sample size of " + std::to_string(bitsPerSample) +
                     " bits (8, 16, 24 or 32 are read)");
    }
  } else if (tag == kFormatFloat) {
    switch (bitsPerSample) {
      case 32:
        format.encoding = SampleEncoding::float32;
        break;
      case 64:
        format.encoding = SampleEncoding::float64;
        break;
      default:
        return error("unsupported float sample size of " + std::to_string(bitsPerSample) +
                     " bits (32 or 64 are read)");
    }
  } else {
    return error("compressed or unknown format tag " + hex4(tag) +
                 " (only PCM and IEEE float are read)");
  }
  format.bytesPerSample = static_cast<std::uint16_t>(bitsPerSample / 8);

  if (format.channelCount == 0) return error("fmt chunk gives 0 channels");
  // Computed in 32 bits because the product can outgrow 16: 16384 channels of 4 bytes make 65536,
  // which would wrap to 0 and match a block align of 0. Passing this check means bytesPerFrame is
  // never 0, so the reader can divide by it, and that each channel's sample lies inside the frame.
  const std::uint32_t expectedFrameBytes =
      static_cast<std::uint32_t>(format.channelCount) * format.bytesPerSample;
  if (format.bytesPerFrame != expectedFrameBytes)
    return error("fmt block align is " + std::to_string(format.bytesPerFrame) + ", expected " +
                 std::to_string(expectedFrameBytes) + " for " +
                 std::to_string(format.channelCount) + " channels of " +
                 std::to_string(bitsPerSample) + " bits");
  return format;
}

}  // namespace

float narrowToFloat(double value) {
  // Out-of-range double to float conversion is undefined in C++; saturate
  // to infinity as IEEE rounding would.
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (value > kLargest) return std::numeric_limits<float>::infinity();
  if (value < -kLargest) return -std::numeric_limits<float>::infinity();
  // NaN fails both comparisons and arrives here, staying NaN.
  return static_cast<float>(value);
}

std::variant<WavHeader, WavError> readWavHeader(std::istream& in) {
  std::array<unsigned char, 12> riff{};
  if (!readExactly(in, riff.data(), riff.size()) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
      std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
    return error(kNotRiffWave);
  // The RIFF size is not trusted: streaming writers leave it 0 or too big.

  bool haveFormat = false;
  WavFormat format;
  // A format we leave to libsndfile is said only once the header is known
  // to be whole: a cut header is refused whatever its format.
  std::optional<WavError> formatProblem;
  for (;;) {
    std::array<unsigned char, 8> chunk{};
    // An end exactly between chunks gives a count of 0 and means a chunk is missing. A count of 1
    // to 7 means the file stops inside a chunk header: one ending two bytes into the data size
    // gives 6 and is marked cutShort, which makes WavInput refuse it without trying its other
    // reader.
    if (!readExactly(in, chunk.data(), chunk.size())) {
      if (in.bad()) return error("read error in the header");
      if (in.gcount() > 0) return WavError{kHeaderCutShort, true};
      if (formatProblem) return *formatProblem;
      return error(haveFormat ? "no data chunk" : "no fmt chunk");
    }
    const std::uint32_t size = readU32(chunk.data() + 4);
    if (std::memcmp(chunk.data(), "data", 4) == 0) {
      if (formatProblem) return *formatProblem;
      if (!haveFormat) return error("data chunk comes before the fmt chunk");
      return WavHeader{format, size};
    }
    // Chunks of odd size are followed by one padding byte.
    const std::uint64_t padded = static_cast<std::uint64_t>(size) + (size & 1u);
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
      if (size < kPlainFmtBytes)
        return error("fmt chunk is " + std::to_string(size) + " bytes, needs " +
                     std::to_string(kPlainFmtBytes));
      std::array<unsigned char, kExtensibleFmtBytes> fmt{};
      // At most 40 bytes are kept and the rest is skipped below with the padding. A 17-byte chunk
      // has padded 18 and wanted 17, leaving 1 byte to skip.
      const std::size_t wanted = std::min<std::size_t>(size, fmt.size());
      if (!readExactly(in, fmt.data(), wanted)) return WavError{"fmt chunk is cut short", true};
      auto parsed = parseFmt(fmt.data(), size);
      if (auto* failure = std::get_if<WavError>(&parsed)) {
        formatProblem = *failure;
      } else {
        format = std::get<WavFormat>(parsed);
        haveFormat = true;
      }
      skip(in, padded - wanted);
    } else {
      // padded is 64 bits wide, so the odd size 0xFFFFFFFF becomes 0x100000000 instead of wrapping
      // to 0.
      skip(in, padded);
    }
  }
}

float sampleToFloat(const unsigned char* bytes, SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::unsignedPcm8:
      // Byte 0 gives -32768, 128 gives 0 and 255 gives 32512.
      return static_cast<float>((static_cast<int>(bytes[0]) - 128) * 256);
    case SampleEncoding::signedPcm16:
      return static_cast<float>(static_cast<std::int16_t>(readU16(bytes)));
    case SampleEncoding::signedPcm24: {
      // Placed in the top three bytes of an int32, the sign comes for free.
      const auto shifted = static_cast<std::int32_t>((static_cast<std::uint32_t>(bytes[0]) << 8) |
                                                     (static_cast<std::uint32_t>(bytes[1]) << 16) |
                                                     (static_cast<std::uint32_t>(bytes[2]) << 24));
      // shifted is the sample times 256, so dividing by 65536 leaves the sample over 256: a 24-bit
      // 256 becomes 65536, then 1.0.
      return static_cast<float>(static_cast<double>(shifted) / 65536.0);
    }
    case SampleEncoding::signedPcm32:
      return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(readU32(bytes))) /
                                65536.0);
    case SampleEncoding::float32:
      // A finite but huge input can overflow to infinity here, and readBlock then treats it as
      // non-finite.
      return std::bit_cast<float>(readU32(bytes)) * 32768.0f;
    case SampleEncoding::float64:
      return narrowToFloat(std::bit_cast<double>(readU64(bytes)) * 32768.0);
  }
  return 0.0f;
}

// Only a reference to the stream is kept, so it must outlive the reader. The buffer holds a whole
// number of frames: 16-bit stereo has 4-byte frames, giving 16384 frames in 65536 bytes. bytes_ is
// sized from blockFrames_, which must stay declared before it.
WavChannelReader::WavChannelReader(std::istream& in, const WavHeader& header,
                                   std::uint16_t channelIndex)
    : in_(in),
      format_(header.format),
      channelOffset_(static_cast<std::size_t>(channelIndex) * header.format.bytesPerSample),
      bytesLeft_(header.dataBytes),
      blockFrames_(std::max<std::size_t>(1, kBlockBytes / header.format.bytesPerFrame)),
      bytes_(blockFrames_ * header.format.bytesPerFrame) {}

std::uint64_t WavChannelReader::skipFrames(std::uint64_t frames) {
  const std::uint64_t frameBytes = format_.bytesPerFrame;
  // Limiting the frame count before multiplying keeps a huge request from overflowing. With 10
  // bytes left and 4-byte frames, at most 2 frames are skipped.
  const std::uint64_t bytes = std::min(frames, bytesLeft_ / frameBytes) * frameBytes;
  if (bytes == 0) return 0;
  in_.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
  if (!in_) return 0;
  bytesLeft_ -= bytes;
  // Skipped frames count too, so firstNonFiniteSecond measures from the start of the recording.
  position_ += bytes / frameBytes;
  return bytes / frameBytes;
}

std::optional<double> WavChannelReader::firstNonFiniteSecond() const {
  if (!firstNonFinite_) return std::nullopt;
  return static_cast<double>(*firstNonFinite_) / format_.sampleRate;
}

std::size_t WavChannelReader::readBlock(std::vector<float>& samples) {
  samples.clear();
  const std::size_t frameBytes = format_.bytesPerFrame;
  // Rounded down to whole frames: 10 bytes left with 4-byte frames asks for 8, and the next call
  // finds 2, rounds to 0 and reports the end.
  const std::size_t wanted = static_cast<std::size_t>(
      std::min<std::uint64_t>(bytesLeft_ / frameBytes * frameBytes, bytes_.size()));
  if (wanted == 0) return 0;
  in_.read(reinterpret_cast<char*>(bytes_.data()), static_cast<std::streamsize>(wanted));
  const auto got = static_cast<std::size_t>(in_.gcount());
  // A short read means the stream has ended: the data chunk claimed more
  // than the file holds. What is there is used, whole frames only.
  bytesLeft_ = got < wanted ? 0 : bytesLeft_ - got;
  const std::size_t frames = got / frameBytes;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const float sample =
        sampleToFloat(bytes_.data() + frame * frameBytes + channelOffset_, format_.encoding);
    if (std::isfinite(sample)) {
      samples.push_back(sample);
      continue;
    }
    // position_ is still the block's first frame here, so the sum is a frame number in the whole
    // recording; position_ may advance only after the loop. Just the first such frame is kept.
    if (!firstNonFinite_) firstNonFinite_ = position_ + frame;
    // A zero stands in for the bad sample so that samples keeps one entry per frame and later
    // samples keep their time.
    samples.push_back(0.0f);
  }
  position_ += frames;
  return frames;
}

}  // namespace vowelstart::wav
