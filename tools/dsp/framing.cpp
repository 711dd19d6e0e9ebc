/*
 * Sets where a pass over the signal starts and which frames exist; frameCount gives in closed form
 * the end that next() finds frame by frame through keySample, so the two must change together.
 */
#include "tools/dsp/framing.h"

namespace vowelstart::dsp {
namespace {

// Room beyond one frame: the block moves up once in this many samples.
constexpr std::size_t kBlockSlack = 16384;

}  // namespace

// With the default centred frames, blockFirst_ starts at -128 but samplesRead_ at 0; next() fills
// that difference with zeros.
Framer::Framer(FramingParams params, std::int64_t firstFrame)
    : params_(params),
      offset_(params.centred ? params.length / 2 : 0),
      capacity_(static_cast<std::size_t>(params.length) + kBlockSlack),
      block_(new float[capacity_]),
      blockFirst_(firstFrame * params.period - offset_),
      samplesRead_(firstSample(params, firstFrame)),
      frameIndex_(firstFrame) {}

std::int64_t Framer::firstSample(FramingParams params, std::int64_t firstFrame) {
  const std::int64_t offset = params.centred ? params.length / 2 : 0;
  return std::max<std::int64_t>(0, firstFrame * params.period - offset);
}

std::int64_t Framer::frameCount(FramingParams params, std::int64_t sampleCount) {
  // Without this, the widened reach below would give an empty signal one frame.
  if (sampleCount <= 0) return 0;
  // Frames are made while their key sample exists (see keySample).
  const std::int64_t offset = params.centred ? params.length / 2 : 0;
  const std::int64_t reach =
      params.centred && params.period >= params.length ? sampleCount + offset : sampleCount;
  // Rounds up: L = 4, P = 10, centred, 9 samples give reach 11 and 2 frames, as frame 1's key
  // sample is 8.
  return (reach + params.period - 1) / params.period;
}

std::int64_t Framer::keySample(std::int64_t frameIndex) const {
  const std::int64_t centre = frameIndex * params_.period;
  if (params_.centred && params_.period >= params_.length)
    return std::max<std::int64_t>(0, centre - offset_);
  return centre;
}

}  // namespace vowelstart::dsp
