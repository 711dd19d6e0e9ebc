// Every conversion between seconds and frames assumes this rate; wavdump
// accepts only recordings made at it.
#pragma once

namespace vowelstart {

inline constexpr int SAMPLE_RATE = 44100;  // Hz

}  // namespace vowelstart
