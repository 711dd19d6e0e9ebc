#include "tools/wav/decoded_reader.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

#include "common/sample_rate.h"
#include "tools/wav/wav_file.h"

namespace vowelstart::wav {
namespace {

// libsoxr's transforms share one table of twiddles for the whole process,
// grown as longer transforms are set up; without OpenMP (left out so that
// every build computes alike) nothing guards it, so one resampler works at a
// time. Resampling is a small part of a recording's analysis.
std::mutex& resamplerLock() {
  static std::mutex lock;
  return lock;
}

// Samples handed out per block, at SAMPLE_RATE.
constexpr std::size_t kBlockFrames = 16384;
// Full scale of libsndfile's normalised doubles, on the 16-bit scale.
constexpr double kSixteenBitScale = 32768.0;

// libsndfile keeps the error of a failed open in one variable of its own for
// the whole process: opens are taken one at a time, so that each reads its
// own error.
std::mutex& openLock() {
  static std::mutex lock;
  return lock;
}

// libsndfile's reads and seeks, on the stream the caller opened: the path is
// opened once, as our own reader opens it, on every system.
sf_count_t streamLength(void* user) {
  auto& in = *static_cast<std::istream*>(user);
  in.clear(in.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
  const std::streampos here = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  in.seekg(here);
  return end < 0 ? -1 : static_cast<sf_count_t>(end);
}

sf_count_t streamSeek(sf_count_t offset, int whence, void* user) {
  auto& in = *static_cast<std::istream*>(user);
  in.clear(in.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
  const std::ios::seekdir from = whence == SEEK_SET   ? std::ios::beg
                                 : whence == SEEK_END ? std::ios::end
                                                      : std::ios::cur;
  in.seekg(static_cast<std::streamoff>(offset), from);
  const std::streampos at = in.tellg();
  return at < 0 ? -1 : static_cast<sf_count_t>(at);
}

sf_count_t streamRead(void* into, sf_count_t count, void* user) {
  auto& in = *static_cast<std::istream*>(user);
  if (count <= 0) return 0;
  in.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
  const std::streamsize got = in.gcount();
  // A short read at the end is not an error: clear it so that a later seek
  // works. A real read error (badbit) stays.
  in.clear(in.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
  return static_cast<sf_count_t>(got);
}

sf_count_t streamWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t streamTell(void* user) {
  auto& in = *static_cast<std::istream*>(user);
  const std::streampos at = in.tellg();
  return at < 0 ? -1 : static_cast<sf_count_t>(at);
}

// libsndfile's messages end with a full stop and may span lines.
std::string oneLine(std::string_view text) {
  std::string line;
  for (const char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
  if (line.starts_with("Error : ")) line.erase(0, 8);
  if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z')
    line[0] = static_cast<char>(line[0] - 'A' + 'a');
  return line;
}

// The first bytes of the file, for the checks below; the stream is left at
// its start.
std::string fileStart(std::istream& in) {
  std::array<char, 1024> header{};
  in.read(header.data(), header.size());
  const auto got = static_cast<std::size_t>(in.gcount());
  in.clear();
  in.seekg(0);
  return std::string(header.data(), got);
}

// Older LDC corpora compress NIST SPHERE files with shorten, which no
// library here decodes; its header says so in plain text.
bool isShortenNist(std::string_view start) {
  return start.starts_with("NIST_1A") && start.find("shorten") != std::string_view::npos;
}

// The form a file's first bytes announce, as a user knows it; empty when
// none of ours.
std::string formAnnounced(std::string_view start) {
  struct Magic {
    std::string_view bytes;
    std::size_t at;
    const char* form;
  };
  static constexpr std::array<Magic, 9> kMagic = {{{"WAVE", 8, "WAV"},
                                                   {"RF64", 0, "RF64"},
                                                   {"riff", 0, "W64"},
                                                   {"AIFF", 8, "AIFF"},
                                                   {"AIFC", 8, "AIFC"},
                                                   {"NIST_1A", 0, "NIST SPHERE"},
                                                   {"fLaC", 0, "FLAC"},
                                                   {"caff", 0, "CAF"},
                                                   {"OggS", 0, "Ogg"}}};
  for (const Magic& magic : kMagic)
    if (start.size() >= magic.at + magic.bytes.size() &&
        start.substr(magic.at, magic.bytes.size()) == magic.bytes)
      return magic.form;
  return {};
}

// libsndfile says "unspecified internal error" or "internal error : SF_INFO
// struct incomplete" of headers that are damaged or cut short: said in our
// words, the rest of its messages as they are.
std::string libsndfileWords(std::string_view text, std::string_view start) {
  std::string line = oneLine(text);
  if (line.find("internal error") == std::string::npos) return line;
  const std::string form = formAnnounced(start);
  return (form.empty() ? std::string("its header") : "its " + form + " header") +
         " is damaged or cut short";
}

// A resampled sample rounded to 16 bits as sox rounds without dither: to
// the nearest, halves up, clipped to the 16-bit range.
float roundTo16Bits(double value) {
  if (!(value > -32768.0)) return std::isnan(value) ? 0.0f : -32768.0f;
  if (!(value < 32767.0)) return 32767.0f;
  return static_cast<float>(std::floor(value + 0.5));
}

}  // namespace

std::string sampleRateProblem(std::int64_t rate) {
  return "sample rate is " + std::to_string(rate) + " Hz; rates from " +
         std::to_string(kLowestSampleRate) + " to " + std::to_string(kHighestSampleRate) +
         " Hz are read";
}

struct DecodedChannelReader::State {
  std::istream* in = nullptr;
  SF_VIRTUAL_IO io{streamLength, streamSeek, streamRead, streamWrite, streamTell};
  SNDFILE* file = nullptr;
  std::size_t channelCount = 0;
  std::size_t channel = 0;
  int rate = 0;                // the file's
  std::uint64_t position = 0;  // frames of the file read or skipped
  std::optional<std::uint64_t> firstNonFinite;
  std::vector<double> interleaved;  // one block of every channel
  soxr_t resampler = nullptr;
  std::vector<double> channelSamples;  // the resampler's input, one block
  std::vector<double> resampledBlock;
  std::vector<float> carried;  // read past a skip, handed out first
  bool failed = false;
  std::string error;
  std::string start;  // the file's first bytes, for messages

  ~State() {
    if (resampler) {
      const std::lock_guard<std::mutex> hold(resamplerLock());
      soxr_delete(resampler);
    }
    if (file) sf_close(file);
  }

  // Up to `frames` samples of the channel at the file's rate, on the 16-bit
  // scale, into channelSamples; how many.
  std::size_t readChannel(std::size_t frames) {
    const std::size_t channels = channelCount;
    frames = std::min(frames, kBlockFrames);
    interleaved.resize(frames * channels);
    const sf_count_t got =
        failed ? 0 : sf_readf_double(file, interleaved.data(), static_cast<sf_count_t>(frames));
    const auto count = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
    if (count < frames && sf_error(file) != SF_ERR_NO_ERROR && !failed) {
      failed = true;
      error = libsndfileWords(sf_strerror(file), start);
    }
    if (count < frames && in->bad() && !failed) {
      failed = true;
      error = "read error";
    }
    channelSamples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      double& sample = channelSamples[i];
      sample = interleaved[i * channels + channel] * kSixteenBitScale;
      // Beyond the float range it would be infinite on our own reader's
      // road: so here. Into the resampler it would spread through the
      // filter: it enters as silence, and the recording is refused at the end.
      if (!std::isfinite(narrowToFloat(sample))) {
        if (!firstNonFinite) firstNonFinite = position + i;
        sample = 0.0;
      }
    }
    position += count;
    return count;
  }

  // soxr's input.
  static std::size_t supply(void* self, soxr_in_t* data, std::size_t requested) {
    auto& state = *static_cast<State*>(self);
    const std::size_t count = state.readChannel(requested);
    // No sample and no data is soxr's sign of a failure; the end, or a read
    // error (said in readError()), is no sample from somewhere.
    static constexpr double kNoSample = 0.0;
    *data = count > 0 ? state.channelSamples.data() : &kNoSample;
    return count;
  }
};

DecodedChannelReader::DecodedChannelReader(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

DecodedChannelReader::~DecodedChannelReader() = default;

std::variant<std::unique_ptr<DecodedChannelReader>, DecodeRefusal> DecodedChannelReader::open(
    std::istream& in, int channelIndex) {
  const auto refuse = [](std::string message) { return DecodeRefusal{std::move(message), true}; };
  in.clear();
  in.seekg(0);
  // Our own reader has read the header already, and libsndfile needs it
  // again; only a file can go back.
  if (!in)
    return refuse(
        "cannot be read from a pipe or other input that cannot seek, but for a 44100 Hz WAV file "
        "of PCM or float samples: save it to a file first");
  const std::string start = fileStart(in);
  if (isShortenNist(start))
    return refuse(
        "a NIST SPHERE file compressed with shorten, which is not read: convert it first, "
        "for example with sph2pipe -f wav");
  auto state = std::make_unique<State>();
  state->in = &in;
  state->start = start;
  SF_INFO info{};
  {
    const std::lock_guard<std::mutex> hold(openLock());
    state->file = sf_open_virtual(&state->io, SFM_READ, &info, &in);
    if (!state->file)
      return DecodeRefusal{
          "not a recording that can be read (" + libsndfileWords(sf_strerror(nullptr), start) + ")",
          false};
  }
  if (info.channels <= 0) {
    SF_FORMAT_INFO major{};
    major.format = info.format & SF_FORMAT_TYPEMASK;
    const bool named =
        sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name;
    return refuse((named ? std::string(major.name) + " file" : std::string("the file")) +
                  " gives " + std::to_string(info.channels) + " channels");
  }
  if (info.samplerate < kLowestSampleRate || info.samplerate > kHighestSampleRate)
    return refuse(sampleRateProblem(info.samplerate));
  if (channelIndex < 0 || channelIndex >= info.channels)
    return refuse("channel " + std::to_string(channelIndex + 1) + " does not exist (the file has " +
                  std::to_string(info.channels) + ")");
  state->channelCount = static_cast<std::size_t>(info.channels);
  state->rate = info.samplerate;
  state->channel = static_cast<std::size_t>(channelIndex);

  if (info.samplerate != SAMPLE_RATE) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_DOUBLE_PRECISION);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    const std::lock_guard<std::mutex> hold(resamplerLock());
    soxr_error_t error = nullptr;
    state->resampler =
        soxr_create(info.samplerate, SAMPLE_RATE, 1, &error, &io, &quality, &runtime);
    if (!state->resampler || error)
      return refuse(std::string("cannot resample it: ") + (error ? error : "unknown error"));
    error = soxr_set_input_fn(state->resampler, State::supply, state.get(), kBlockFrames);
    if (error) return refuse(std::string("cannot resample it: ") + error);
  }
  return std::unique_ptr<DecodedChannelReader>(new DecodedChannelReader(std::move(state)));
}

std::size_t DecodedChannelReader::readBlock(std::vector<float>& samples) {
  samples.clear();
  State& state = *state_;
  if (!state.carried.empty()) {
    samples.swap(state.carried);
    state.carried.clear();
    return samples.size();
  }
  if (!state.resampler) {
    const std::size_t count = state.readChannel(kBlockFrames);
    samples.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      samples.push_back(narrowToFloat(state.channelSamples[i]));
    return count;
  }
  state.resampledBlock.resize(kBlockFrames);
  std::size_t count = 0;
  {
    const std::lock_guard<std::mutex> hold(resamplerLock());
    count = soxr_output(state.resampler, state.resampledBlock.data(), kBlockFrames);
  }
  if (const soxr_error_t error = soxr_error(state.resampler); error && !state.failed) {
    state.failed = true;
    state.error = std::string("resampling failed: ") + error;
    return 0;
  }
  samples.reserve(count);
  for (std::size_t i = 0; i < count; ++i) samples.push_back(roundTo16Bits(state.resampledBlock[i]));
  return count;
}

std::uint64_t DecodedChannelReader::skipFrames(std::uint64_t frames) {
  State& state = *state_;
  std::uint64_t done = std::min<std::uint64_t>(frames, state.carried.size());
  state.carried.erase(state.carried.begin(),
                      state.carried.begin() + static_cast<std::ptrdiff_t>(done));
  if (done == frames) return done;
  if (!state.resampler) {
    const sf_count_t at = sf_seek(state.file, static_cast<sf_count_t>(frames - done), SEEK_CUR);
    if (at >= 0) {
      state.position = static_cast<std::uint64_t>(at);
      return frames;
    }
  }
  // Resampled (or not seekable): read and drop, keeping what lies past the
  // move for the next read.
  std::vector<float> block;
  while (done < frames) {
    const std::size_t count = readBlock(block);
    if (count == 0) break;
    const std::uint64_t used = std::min<std::uint64_t>(count, frames - done);
    state.carried.assign(block.begin() + static_cast<std::ptrdiff_t>(used), block.end());
    done += used;
  }
  return done;
}

bool DecodedChannelReader::readFailed() const { return state_->failed; }

std::optional<double> DecodedChannelReader::firstNonFiniteSecond() const {
  if (!state_->firstNonFinite) return std::nullopt;
  return static_cast<double>(*state_->firstNonFinite) / state_->rate;
}

std::size_t DecodedChannelReader::blockFrames() const { return kBlockFrames; }

std::string DecodedChannelReader::readError() const { return state_->error; }

}  // namespace vowelstart::wav
