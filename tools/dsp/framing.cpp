#include "tools/dsp/framing.h"

namespace vowelstart::dsp {
namespace {

// Room beyond one frame: the block moves up once in this many samples.
constexpr std::size_t kBlockSlack = 16384;

}  // namespace

Framer::Framer(FramingParams params)
    : params_(params),
      offset_(params.centred ? params.length / 2 : 0),
      capacity_(static_cast<std::size_t>(params.length) + kBlockSlack),
      block_(new float[capacity_]),
      blockFirst_(-offset_) {}

std::int64_t Framer::keySample(std::int64_t frameIndex) const {
  const std::int64_t centre = frameIndex * params_.period;
  if (params_.centred && params_.period >= params_.length)
    return std::max<std::int64_t>(0, centre - offset_);
  return centre;
}

}  // namespace vowelstart::dsp
