// The features of a recording made in this process by the tools' own code:
// wavdump's reading, frame's framing, window's window and mfcc's analysis,
// set up from the recipe's arguments (features/recipe.h) by the tools'
// option code and called as functions; no process, no file. The frames are
// the same to the bit as those the chain of our tools writes.
//
// The samples are streamed: only a block of them and the frame being
// analysed are held, besides the frames made.
#pragma once

#include <memory>
#include <string>

#include "core/mfcc_frames.h"
#include "core/parameters.h"
#include "features/termination.h"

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

  // The frames of wavFile. Throws RunFailure with one line naming the file
  // when it cannot be read (as wavdump would refuse it), and Interrupted
  // when `watch` (may be null) has caught a termination signal.
  MFCCFrames make(const std::string& wavFile, const TerminationWatch* watch = nullptr);

 private:
  struct Stages;
  FeatureParams params_;
  std::unique_ptr<Stages> stages_;
};

}  // namespace vowelstart
