#include "tools/wav/wav_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <variant>
#include <vector>

#include "common/audio_forms.h"
#include "common/sample_rate.h"

namespace vowelstart::wav {
namespace {

using dsp::ToolError;

// The channel option is a dash and the channel's number; it is stored under
// this letter, the one the usage text shows.
constexpr char kChannelLetter = 'C';

ToolError usageError(const std::string& problem) {
  return ToolError(problem, dsp::kStatusFailure, true);
}

// A file that is not one wavdump reads: named, with what is wrong.
ToolError unusableFile(const std::string& path, const std::string& problem) {
  return ToolError(path + ": " + problem, dsp::kStatusUnusableInput);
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

}  // namespace

dsp::ParsedArguments parseWavdumpArguments(int argc, const char* const* argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  dsp::ParsedArguments parsed;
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

int channelFrom(const dsp::ParsedArguments& args) {
  int channel = 1;
  for (const auto& [letter, value] : args.options)
    if (letter == kChannelLetter) channel = dsp::parseWholeNumber(letter, value);
  return channel;
}

WavInput::WavInput(const std::string& path, int channel) : path_(path) {
  errno = 0;
  in_.open(path, std::ios::binary);
  if (!in_.is_open())
    throw unusableFile(
        path, std::string("cannot open: ") + (errno != 0 ? std::strerror(errno) : "unknown error"));

  auto parsed = readWavHeader(in_);
  if (in_.bad()) throw readError(path, "read error in the header");
  // libsndfile takes a header cut inside the data chunk's size for an empty
  // recording: the samples are lost, not absent.
  if (const auto* ours = std::get_if<WavError>(&parsed); ours && ours->cutShort)
    throw unusableFile(path, ours->message);
  if (const auto* header = std::get_if<WavHeader>(&parsed);
      header && header->format.sampleRate == static_cast<std::uint32_t>(SAMPLE_RATE)) {
    header_ = *header;
    if (channel > header_.format.channelCount)
      throw unusableFile(path, "channel " + std::to_string(channel) +
                                   " does not exist (the file has " +
                                   std::to_string(header_.format.channelCount) + ")");
    errno = 0;
    own_.emplace(in_, header_, static_cast<std::uint16_t>(channel - 1));
    return;
  }

  // A rate no reader takes, said as this header says it.
  if (const auto* header = std::get_if<WavHeader>(&parsed);
      header && (header->format.sampleRate < static_cast<std::uint32_t>(kLowestSampleRate) ||
                 header->format.sampleRate > static_cast<std::uint32_t>(kHighestSampleRate)))
    throw unusableFile(path, sampleRateProblem(header->format.sampleRate));

  // Any other recording, or a WAV file at another rate or in a form our
  // reader leaves to libsndfile (mu-law, A-law, RF64, ...).
  auto decoded = DecodedChannelReader::open(in_, channel - 1);
  if (auto* reader = std::get_if<std::unique_ptr<DecodedChannelReader>>(&decoded)) {
    decoded_ = std::move(*reader);
    return;
  }
  if (in_.bad()) throw readError(path, "read error in the header");
  // Of a RIFF/WAVE file that neither reads, our reader names the field.
  const DecodeRefusal& refusal = std::get<DecodeRefusal>(decoded);
  const auto* ours = std::get_if<WavError>(&parsed);
  if (!refusal.recognised && ours && ours->message != kNotRiffWave)
    throw unusableFile(path, ours->message);
  // A form named by its extension that no library here decodes: what to do.
  if (!refusal.recognised)
    if (auto form = unreadAudioProblem(path)) throw unusableFile(path, *form);
  throw unusableFile(path, refusal.message);
}

std::optional<std::uint64_t> WavInput::sampleCount() {
  if (!own_) return std::nullopt;
  const std::streampos start = in_.tellg();
  if (start < 0) return std::nullopt;
  in_.seekg(0, std::ios::end);
  const std::streampos end = in_.tellg();
  in_.clear();
  in_.seekg(start);
  if (end < start || !in_) return std::nullopt;
  const auto held = static_cast<std::uint64_t>(end - start);
  return std::min<std::uint64_t>(held, header_.dataBytes) / header_.format.bytesPerFrame;
}

void WavInput::checkRead() const {
  // Alike on both readers' roads: a NaN would make every onset the search's
  // "found nothing"; read as silence, it would move onsets unseen.
  if (const std::optional<double> second =
          own_ ? own_->firstNonFiniteSecond() : decoded_->firstNonFiniteSecond()) {
    char at[32];
    std::snprintf(at, sizeof at, "%.6f", *second);
    throw unusableFile(path_, std::string("a sample at ") + at +
                                  " s is NaN or infinite; such a recording is not measured");
  }
  if (own_ && own_->readFailed()) throw readError(path_, "read error in the sample data");
  if (decoded_ && decoded_->readFailed())
    throw dsp::ToolError(path_ + ": cannot read the samples: " + decoded_->readError());
}

}  // namespace vowelstart::wav
