// The samples a report shows of a recording: a short stretch of its first
// channel, read where the features read it from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vowelstart {

// Samples first .. first + count - 1 of the recording's first channel, on the
// 16-bit scale; fewer where the recording ends first. Throws RunFailure, with
// one line naming the file, when it cannot be read.
std::vector<float> readReportSamples(const std::string& wavFile, std::int64_t first,
                                     std::size_t count);

}  // namespace vowelstart
