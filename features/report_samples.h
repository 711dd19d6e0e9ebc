// The samples a report shows of a recording: a short stretch of the channel
// measured, read as the features read it (resampled where they are).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vowelstart {

// Samples first .. first + count - 1 of the recording's channel (from 1), at
// 44.1 kHz on the 16-bit scale, as the features read them; fewer where the recording ends first.
// Throws RunFailure, with one line naming the file, when it cannot be read.
std::vector<float> readReportSamples(const std::string& wavFile, std::int64_t first,
                                     std::size_t count, int channel = 1);

}  // namespace vowelstart
