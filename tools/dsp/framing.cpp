#include "tools/dsp/framing.h"

namespace vowelstart::dsp {

Framer::Framer(FramingParams params)
    : params_(params),
      offset_(params.centred ? params.length / 2 : 0),
      buffer_(static_cast<std::size_t>(params.length)) {}

std::int64_t Framer::keySample(std::int64_t frameIndex) const {
  const std::int64_t centre = frameIndex * params_.period;
  if (params_.centred && params_.period >= params_.length)
    return std::max<std::int64_t>(0, centre - offset_);
  return centre;
}

}  // namespace vowelstart::dsp
