/*
 * Turns a recording into MFCC frames by passing its samples through framing, windowing and
 * analysis, one frame at a time. The recipe's arguments set up the stages once, at construction;
 * each later call opens the recording anew. WavSamples hands the reader's blocks to a framer as
 * one unbroken stream, and analyse() turns each frame into a row of output. make() grows its table
 * until the frames run out, while makeRange() fills a caller's buffer with a given span. Both
 * share one scratch buffer, so an object serves one call at a time.
 */
#include "in_process/in_process.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "common/run_failure.h"
#include "recipe/recipe.h"
#include "recipe/tool_refusal.h"
#include "tools/dsp/framing.h"
#include "tools/dsp/mfcc.h"
#include "tools/dsp/tool_params.h"
#include "tools/dsp/window.h"
#include "tools/wav/wav_input.h"

namespace vowelstart {
namespace {

// wavdump's samples as frame reads them: a source for dsp::Framer.
class WavSamples {
 public:
  // A null tap and an empty function both end up as nullptr, so refill() needs one test and never
  // calls an empty std::function, which would throw.
  explicit WavSamples(wav::ChannelReader& reader, const InProcessFeatures::SampleTap* tap = nullptr)
      : reader_(reader), tap_(tap && *tap ? tap : nullptr) {
    block_.reserve(reader.blockFrames());
  }

  // Copies across block borders: with 100 samples left in the block and 160 asked for, it takes
  // the 100, refills and goes on with the other 60. A count below into.size() therefore means that
  // the recording has ended.
  std::size_t read(std::span<float> into) {
    std::size_t done = 0;
    while (done < into.size() && refill()) {
      const std::size_t count = std::min(into.size() - done, block_.size() - position_);
      std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(position_), count,
                  into.begin() + static_cast<std::ptrdiff_t>(done));
      position_ += count;
      done += count;
    }
    return done;
  }

  std::size_t skip(std::size_t count) {
    std::size_t done = 0;
    while (done < count && refill()) {
      const std::size_t step = std::min(count - done, block_.size() - position_);
      position_ += step;
      done += step;
    }
    return done;
  }

 private:
  // Whether there is a sample to hand out, reading the next block if need be.
  bool refill() {
    if (position_ < block_.size()) return true;
    // Once a read has given nothing, the reader is not asked again, and the tap gets its empty
    // closing block only once.
    if (ended_) return false;
    position_ = 0;
    const std::size_t count = reader_.readBlock(block_);
    ended_ = count == 0;
    if (tap_) (*tap_)(blockFirst_, std::span<const float>(block_.data(), count));
    blockFirst_ += static_cast<std::int64_t>(count);
    return !ended_;
  }

  wav::ChannelReader& reader_;
  const InProcessFeatures::SampleTap* tap_;
  std::vector<float> block_;
  std::size_t position_ = 0;
  std::int64_t blockFirst_ = 0;  // the recording's index of block_[0]
  bool ended_ = false;
};

constexpr std::size_t kFramesBetweenLooks = 1024;

// The result borrows the strings' own buffers, so the arguments must outlive it unchanged;
// openRecording() keeps its recipe in a local for that.
std::vector<const char*> argumentVector(const char* program,
                                        const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{program};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return argv;
}

// wavdump's checks of a file, from the recipe's arguments for it.
wav::WavInput openRecording(const std::string& wavFile, const FeatureParams& params) {
  const FeatureRecipe recipe = featureRecipe(wavFile, params);
  const std::vector<const char*> argv = argumentVector("wavdump", recipe.wavdump);
  const dsp::ParsedArguments arguments =
      wav::parseWavdumpArguments(static_cast<int>(argv.size()), argv.data());
  return wav::WavInput(*arguments.inputPath, wav::channelFrom(arguments));
}

MFCCFrames framesOf(std::vector<float> values, const std::string& wavFile,
                    const FeatureParams& params) {
  const std::size_t count = values.size() / static_cast<std::size_t>(params.mfccDim);
  if (count > INT32_MAX) throw RunFailure(wavFile + ": too many frames");
  MFCCFrames frames;
  frames.mfccDim = params.mfccDim;
  frames.framePeriod = params.framePeriod;
  frames.frameCount = static_cast<std::int32_t>(count);
  if (count > 0) {
    auto block = std::make_shared<std::vector<float>>(std::move(values));
    // Shares ownership of the whole vector while pointing at its first float, so the values live
    // as long as any copy of this pointer.
    frames.values = std::shared_ptr<const float>(block, block->data());
  }
  return frames;
}

}  // namespace

// Members are initialised in the order declared, which matters here: window and windowed are built
// from windowParams, so it must stay above them.
struct InProcessFeatures::Stages {
  dsp::FramingParams framing;
  dsp::WindowParams windowParams;
  std::vector<double> window;
  dsp::MFCCAnalyzer mfcc;
  std::vector<float> windowed;  // one record between window and mfcc

  explicit Stages(const FeatureRecipe& recipe)
      : framing(dsp::framingParamsFrom(dsp::parseToolArguments(recipe.frame, dsp::kFrameSyntax))),
        windowParams(
            dsp::windowParamsFrom(dsp::parseToolArguments(recipe.window, dsp::kWindowSyntax))),
        window(dsp::makeWindow(windowParams.type, windowParams.length, windowParams.normalization)),
        mfcc(dsp::mfccParamsFrom(dsp::parseToolArguments(recipe.mfcc, dsp::kMFCCSyntax))),
        windowed(static_cast<std::size_t>(windowParams.outputLength)) {}
};

InProcessFeatures::InProcessFeatures(const FeatureParams& params) : params_(params) {
  // The file name is left empty because only the frame, window and mfcc arguments are used here;
  // wavdump's are made afresh for each recording.
  stages_ = refusalAsFailure([&] { return std::make_unique<Stages>(featureRecipe("", params)); });
  // Each frame is one record for window and one for mfcc, and mfcc's output
  // is one frame of the table: so the chain reads its streams too.
  if (stages_->windowParams.length != stages_->framing.length ||
      stages_->windowed.size() != stages_->mfcc.recordLength() ||
      stages_->mfcc.outputSize() != static_cast<std::size_t>(params.mfccDim))
    throw RunFailure("the recipe's stages do not pass whole frames to one another");
}

InProcessFeatures::~InProcessFeatures() = default;

void InProcessFeatures::analyse(const float* frame, float* out) {
  // The window may fill less than the record that mfcc takes. With 400 samples windowed and a
  // record of 512, entries 400 to 511 are set to zero.
  const std::size_t windowed = stages_->windowParams.windowedLength();
  dsp::applyWindow(frame, stages_->window.data(), stages_->windowed.data(), windowed);
  std::fill(stages_->windowed.begin() + static_cast<std::ptrdiff_t>(windowed),
            stages_->windowed.end(), 0.0f);
  stages_->mfcc.analyze(stages_->windowed, std::span<float>(out, stages_->mfcc.outputSize()));
}

std::optional<std::int64_t> InProcessFeatures::frameCount(const std::string& wavFile) {
  return refusalAsFailure([&]() -> std::optional<std::int64_t> {
    wav::WavInput input = openRecording(wavFile, params_);
    const std::optional<std::uint64_t> samples = input.sampleCount();
    if (!samples) return std::nullopt;
    return dsp::Framer::frameCount(stages_->framing, static_cast<std::int64_t>(*samples));
  });
}

void InProcessFeatures::makeRange(const std::string& wavFile, std::int64_t first, std::int64_t last,
                                  float* out, const TerminationWatch* watch) {
  refusalAsFailure([&] {
    wav::WavInput input = openRecording(wavFile, params_);
    // Reader and framer must agree on the start: the samples before frame `first` are dropped
    // here, and the framer below is told that it begins at that frame.
    const std::int64_t from = dsp::Framer::firstSample(stages_->framing, first);
    if (from > 0 && input.reader().skipFrames(static_cast<std::uint64_t>(from)) !=
                        static_cast<std::uint64_t>(from))
      throw RunFailure(wavFile + ": cannot move to sample " + std::to_string(from));
    WavSamples samples(input.reader());
    dsp::Framer framer(stages_->framing, first);
    const std::size_t frameSize = stages_->mfcc.outputSize();
    for (std::int64_t frame = first; frame < last; ++frame) {
      // Counted from `first`, so the watch is asked before any frame is made and then after every
      // 1024: a range from 5000 looks at 5000, 6024 and so on.
      if (watch && static_cast<std::size_t>(frame - first) % kFramesBetweenLooks == 0 &&
          watch->signal())
        throw Interrupted(watch->signal());
      if (!framer.next(samples))
        throw RunFailure(wavFile + ": ended before frame " + std::to_string(frame) +
                         "; was it changed while it was read?");
      analyse(framer.frame().data(), out + static_cast<std::size_t>(frame - first) * frameSize);
    }
    input.checkRead();
  });
}

MFCCFrames InProcessFeatures::make(const std::string& wavFile, const TerminationWatch* watch,
                                   const SampleTap& tap) {
  std::vector<float> values;
  refusalAsFailure([&] {
    wav::WavInput input = openRecording(wavFile, params_);
    // Only saves reallocations: the loop below runs until the framer has no more frames, so a
    // recording of unknown size works as well.
    if (const std::optional<std::uint64_t> samples = input.sampleCount())
      values.reserve(static_cast<std::size_t>(dsp::Framer::frameCount(
                         stages_->framing, static_cast<std::int64_t>(*samples))) *
                     static_cast<std::size_t>(params_.mfccDim));
    WavSamples samples(input.reader(), &tap);
    dsp::Framer framer(stages_->framing);
    const std::size_t frameSize = stages_->mfcc.outputSize();
    for (std::size_t frame = 0; framer.next(samples); ++frame) {
      // A long recording takes seconds: a signal is looked for now and then.
      if (watch && frame % kFramesBetweenLooks == 0 && watch->signal())
        throw Interrupted(watch->signal());
      // The row's address is taken after the resize, since growing the vector may move its buffer.
      values.resize(values.size() + frameSize);
      analyse(framer.frame().data(), values.data() + values.size() - frameSize);
    }
    input.checkRead();
  });
  return framesOf(std::move(values), wavFile, params_);
}

}  // namespace vowelstart
