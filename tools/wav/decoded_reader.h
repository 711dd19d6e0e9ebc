// Recordings our own WAV reader does not take (FLAC, NIST SPHERE, RF64,
// AIFF, μ-law and A-law, Ogg, ..., and WAV at any rate but 44.1 kHz), read
// through libsndfile and, at any other rate, resampled to SAMPLE_RATE by
// libsoxr in double precision and rounded to 16 bits without dither, as
// `sox -D` rounds: runs repeat, and 16-bit samples are what the features
// were made for. At 44.1 kHz the samples are the file's own on the 16-bit
// scale, as our WAV reader gives them. Resampling adds no delay: sample n
// still stands at n / 44100 s.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/wav/channel_reader.h"

namespace vowelstart::wav {

// The rates read: from telephone speech to the fastest recorders.
inline constexpr int kLowestSampleRate = 4000;     // Hz
inline constexpr int kHighestSampleRate = 768000;  // Hz

// The refusal of a rate outside that range.
std::string sampleRateProblem(std::int64_t rate);

// Why a recording is not read: one line, without the path.
struct DecodeRefusal {
  std::string message;
  bool recognised = false;  // libsndfile knew the file; the refusal is ours
};

class DecodedChannelReader final : public ChannelReader {
 public:
  // Opens the recording on `in` (a file stream at its start, which must
  // outlive the reader) and reads channel `channelIndex` (0-based).
  // Returns what is wrong instead: a file libsndfile does not read, a rate
  // outside the range, a channel that does not exist, a NIST file
  // compressed with shorten.
  static std::variant<std::unique_ptr<DecodedChannelReader>, DecodeRefusal> open(std::istream& in,
                                                                                 int channelIndex);
  ~DecodedChannelReader() override;
  DecodedChannelReader(const DecodedChannelReader&) = delete;
  DecodedChannelReader& operator=(const DecodedChannelReader&) = delete;

  std::size_t readBlock(std::vector<float>& samples) override;
  // By seeking where no resampling is needed; otherwise by reading and
  // dropping, so that the samples after the move are those a reading from
  // the start gives.
  std::uint64_t skipFrames(std::uint64_t frames) override;
  bool readFailed() const override;
  std::optional<double> firstNonFiniteSecond() const override;
  std::size_t blockFrames() const override;

  // Why reading stopped early, after readFailed(); one line.
  std::string readError() const;

 private:
  struct State;
  explicit DecodedChannelReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vowelstart::wav
