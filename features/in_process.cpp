/*
 * Runs the feature chain inside one process: WavSamples hands out a recording's samples block by
 * block, the framer cuts them into frames, and each frame is windowed, padded with zeros and
 * turned into one row of coefficients. What depends only on the parameters is built once in Stages
 * and reused by each make. Since make writes to the shared record buffer there, one object must
 * not run two calls at once. A ToolError from the tools' code leaves as a RunFailure.
 */
#include "features/in_process.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "common/run_failure.h"
#include "features/recipe.h"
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
  // Keeps a reference only, so the reader must outlive this object.
  explicit WavSamples(wav::WavChannelReader& reader) : reader_(reader) {
    block_.reserve(reader.blockFrames());
  }

  // Fills `into` across block borders: with 300 samples left in the block and 400 wanted, it
  // copies 300, refills, copies 100 and leaves position_ at 100. A result below into.size() means
  // that the samples ran out.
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

  // Moves through the same blocks and the same position_ as read, so the two can be mixed freely.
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
    // Block_ is only reserved here, so its size, and with it this test, comes from what readBlock
    // put there.
    if (position_ < block_.size()) return true;
    position_ = 0;
    return reader_.readBlock(block_) > 0;
  }

  wav::WavChannelReader& reader_;
  std::vector<float> block_;
  std::size_t position_ = 0;
};

// Frames 0, 1024, 2048 and so on are the ones that look, so a signal caught earlier stops the work
// before the first frame.
constexpr std::size_t kFramesBetweenLooks = 1024;

// The pointers borrow from `program` and `arguments`, which must both outlive the result. No null
// pointer ends the list; the caller passes its size.
std::vector<const char*> argumentVector(const char* program,
                                        const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{program};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return argv;
}

}  // namespace

// The order of the members matters: window and windowed are initialised from windowParams, which
// must therefore be declared before them.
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
  try {
    // No recording is known yet. Stages reads only the recipe's frame, window and mfcc arguments.
    stages_ = std::make_unique<Stages>(featureRecipe("", params));
  } catch (const dsp::ToolError& refused) {
    throw RunFailure(refused.what());
  }
  // Each frame is one record for window and one for mfcc, and mfcc's output
  // is one frame of the table: so the chain reads its streams too.
  if (stages_->windowParams.length != stages_->framing.length ||
      stages_->windowed.size() != stages_->mfcc.recordLength() ||
      stages_->mfcc.outputSize() != static_cast<std::size_t>(params.mfccDim))
    throw RunFailure("the recipe's stages do not pass whole frames to one another");
}

// Defined here because unique_ptr needs the complete Stages to delete it, and the header only
// declares that type.
InProcessFeatures::~InProcessFeatures() = default;

MFCCFrames InProcessFeatures::make(const std::string& wavFile, const TerminationWatch* watch) {
  const FeatureRecipe recipe = featureRecipe(wavFile, params_);
  const std::vector<const char*> argv = argumentVector("wavdump", recipe.wavdump);
  std::vector<float> values;
  try {
    const dsp::ParsedArguments arguments =
        wav::parseWavdumpArguments(static_cast<int>(argv.size()), argv.data());
    wav::WavInput input(*arguments.inputPath, wav::channelFrom(arguments));
    WavSamples samples(input.reader());
    // A new framer for each recording, so no samples of an earlier one carry over.
    dsp::Framer framer(stages_->framing);
    const std::size_t windowed = stages_->windowParams.windowedLength();
    const std::size_t frameSize = stages_->mfcc.outputSize();
    for (std::size_t frame = 0; framer.next(samples); ++frame) {
      // A long recording takes seconds: a signal is looked for now and then.
      if (watch && frame % kFramesBetweenLooks == 0 && watch->signal())
        throw Interrupted(watch->signal());
      dsp::applyWindow(framer.frame().data(), stages_->window.data(), stages_->windowed.data(),
                       windowed);
      // The buffer is reused and analysed whole, so its tail is cleared for each frame: with 400
      // windowed samples in a record of 512, elements 400 to 511 become zero.
      std::fill(stages_->windowed.begin() + static_cast<std::ptrdiff_t>(windowed),
                stages_->windowed.end(), 0.0f);
      values.resize(values.size() + frameSize);
      // The span is taken after the resize, which may have moved the values.
      stages_->mfcc.analyze(stages_->windowed, std::span<float>(values).last(frameSize));
    }
    // The loop ends in the same way when reading breaks off, so this check tells a failed read
    // from the recording's end.
    input.checkRead();
  } catch (const dsp::ToolError& refused) {
    throw RunFailure(refused.what());
  }

  if (values.size() / static_cast<std::size_t>(params_.mfccDim) > INT32_MAX)
    throw RunFailure(wavFile + ": too many frames");
  MFCCFrames frames;
  frames.mfccDim = params_.mfccDim;
  frames.framePeriod = params_.framePeriod;
  frames.frameCount =
      static_cast<std::int32_t>(values.size() / static_cast<std::size_t>(params_.mfccDim));
  if (frames.frameCount > 0) {
    // The result points at the first float but shares ownership of the whole vector, so the block
    // lives as long as any copy of the pointer.
    auto block = std::make_shared<std::vector<float>>(std::move(values));
    frames.values = std::shared_ptr<const float>(block, block->data());
  }
  return frames;
}

}  // namespace vowelstart
