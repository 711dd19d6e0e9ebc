// Builds small RIFF/WAVE files byte by byte, so each test shows exactly the
// layout it exercises.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wav_fixture {

inline std::string le16(std::uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline std::string le24(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return le16(bits) + static_cast<char>((bits >> 16) & 0xFF);
}

inline std::string le32(std::uint32_t value) { return le16(value) + le16(value >> 16); }

inline std::string le64(std::uint64_t value) {
  return le32(static_cast<std::uint32_t>(value)) + le32(static_cast<std::uint32_t>(value >> 32));
}

inline std::string pcm16(const std::vector<int>& samples) {
  std::string bytes;
  for (const int sample : samples) bytes += le16(static_cast<std::uint32_t>(sample));
  return bytes;
}

inline std::string float32(const std::vector<float>& samples) {
  std::string bytes;
  for (const float sample : samples) bytes += le32(std::bit_cast<std::uint32_t>(sample));
  return bytes;
}

inline std::string float64(const std::vector<double>& samples) {
  std::string bytes;
  for (const double sample : samples) bytes += le64(std::bit_cast<std::uint64_t>(sample));
  return bytes;
}

struct Chunk {
  std::string id;
  std::string body;
  // The size written in the chunk header when it is not the body's size
  // (streaming writers, truncated files).
  std::optional<std::uint32_t> declaredSize = std::nullopt;
  // Odd-sized chunks get their padding byte unless a test leaves it out.
  bool pad = true;
};

inline std::string chunk(const Chunk& c) {
  std::string bytes =
      c.id + le32(c.declaredSize.value_or(static_cast<std::uint32_t>(c.body.size())));
  bytes += c.body;
  if (c.pad && c.body.size() % 2 == 1) bytes += '\0';
  return bytes;
}

inline std::string riff(const std::vector<Chunk>& chunks) {
  std::string body = "WAVE";
  for (const Chunk& c : chunks) body += chunk(c);
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

constexpr std::uint32_t kRate = 44100;

// The 16 bytes of a plain fmt chunk; blockAlign 0 means the consistent one.
inline std::string fmtBody(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
                           std::uint32_t rate = kRate, std::uint16_t blockAlign = 0) {
  const std::uint32_t align = blockAlign != 0 ? blockAlign : channels * bits / 8u;
  return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// WAVE_FORMAT_EXTENSIBLE: the real format is the first field of the GUID.
inline std::string extensibleFmtBody(std::uint16_t subformat, std::uint16_t channels,
                                     std::uint16_t bits) {
  static const std::string kGuidTail("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
  return fmtBody(0xFFFE, channels, bits) + le16(22) + le16(bits) + le32(0) + le32(subformat) +
         kGuidTail;
}

inline Chunk fmt(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits) {
  return {"fmt ", fmtBody(tag, channels, bits)};
}

inline Chunk data(std::string samples) { return {"data", std::move(samples)}; }

// The commonest file: 16-bit PCM mono at 44.1 kHz.
inline std::string mono16(const std::vector<int>& samples) {
  return riff({fmt(1, 1, 16), data(pcm16(samples))});
}

}  // namespace wav_fixture
