// The features of a recording made in this process by the tools' own code:
// wavdump's reading, frame's framing, window's window and mfcc's analysis,
// set up from the recipe's arguments (recipe/recipe.h) by the tools'
// option code and called as functions; no process, no file. The frames are
// the same to the bit as those the chain of our tools writes.
//
// The samples are streamed: only a block of them and the frame being
// analysed are held, besides the frames made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/mfcc_frames.h"
#include "core/parameters.h"
#include "process/termination.h"

namespace vowelstart {

// One per worker: it keeps what depends only on the parameters (the window,
// the filterbank, the FFT's tables) and the analysis' scratch.
class InProcessFeatures {
 public:
  // Throws RunFailure when a tool would refuse the recipe's arguments (a
  // frame length beyond what frame takes, say).
  explicit InProcessFeatures(const FeatureParams& params);
  ~InProcessFeatures();
  InProcessFeatures(const InProcessFeatures&) = delete;
  InProcessFeatures& operator=(const InProcessFeatures&) = delete;

  // Where the samples read for the frames go as well, block by block: the
  // recording's index of the block's first sample, and the block; an empty
  // block where the recording ends.
  using SampleTap = std::function<void(std::int64_t first, std::span<const float> block)>;

  // The frames of wavFile. Throws RunFailure with one line naming the file
  // when it cannot be read (as wavdump would refuse it), and Interrupted
  // when `watch` (may be null) has caught a termination signal. Every
  // sample read passes through `tap`, when given, in order.
  MFCCFrames make(const std::string& wavFile, const TerminationWatch* watch = nullptr,
                  const SampleTap& tap = {});

  // How many frames wavFile gives, from its header and size, so that its
  // frames can be made in parts; nothing where the size cannot be learnt.
  // Throws as make() does.
  std::optional<std::int64_t> frameCount(const std::string& wavFile);

  // Frames first .. last - 1 of wavFile (last <= frameCount()), into `out`
  // (mfccDim values each): the same bits as make() gives them, reading only
  // the samples those frames cover. Any number of workers, each with its
  // own InProcessFeatures, may make the parts of one recording at once.
  void makeRange(const std::string& wavFile, std::int64_t first, std::int64_t last, float* out,
                 const TerminationWatch* watch = nullptr);

 private:
  struct Stages;
  // Window and MFCC of one frame into `out`.
  void analyse(const float* frame, float* out);
  FeatureParams params_;
  std::unique_ptr<Stages> stages_;
};

}  // namespace vowelstart
