// Stretches of one recording's channel, read as the features read it (at
// 44.1 kHz on the 16-bit scale, resampled where the recording is not): all
// that -r and the report need of a recording, merged and read in one pass
// from its start. Skipping in a resampled recording means resampling from
// its start, so reading stretch by stretch would cost a pass each.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vowelstart {

// [first, end) in samples of the recording; first may be negative.
struct SampleRange {
  std::int64_t first = 0;
  std::int64_t end = 0;
};

class SampleCollector;

// Immutable once read; a copy shares the samples.
class RecordingSamples {
 public:
  // No stretch read.
  RecordingSamples() = default;

  // The samples of `ranges` (any order, overlapping or not; what lies before
  // the recording's start is left out), read in one pass. Throws RunFailure
  // with the reader's message when the recording cannot be read.
  RecordingSamples(const std::string& wavFile, int channel, std::vector<SampleRange> ranges);

  // Samples that could not be read: every stretch() throws RunFailure(why).
  static RecordingSamples unreadable(std::string why);

  // The read samples of the first stretch that overlaps `range`, cut to it,
  // and the recording's sample at their start; nothing where no stretch does.
  struct Overlap {
    std::int64_t first = 0;
    std::span<const float> samples;
  };
  std::optional<Overlap> overlapping(SampleRange range) const;

  // Samples first .. first + count - 1, silence before the recording's start
  // and past its end. Throws RunFailure, naming the file, when some of them
  // lie in no stretch read (or when the recording could not be read).
  std::vector<float> stretch(std::int64_t first, std::size_t count) const;

 private:
  friend class SampleCollector;
  struct Stretch {
    SampleRange range;           // asked for
    std::vector<float> samples;  // from range.first: fewer where the recording ends first
  };
  struct Read {
    std::string wavFile;
    std::optional<std::string> problem;  // why nothing could be read
    std::vector<Stretch> stretches;      // in order, apart from each other
  };
  std::shared_ptr<const Read> read_;
};

// Takes the stretches out of the recording's samples as a pass over them
// hands them on, block by block: a pass that reads them anyway (the
// features') reads the stretches too.
class SampleCollector {
 public:
  SampleCollector(const std::string& wavFile, std::vector<SampleRange> ranges);

  // The next block of the pass, which starts at the recording's sample
  // `first`; an empty one where the recording ends.
  void take(std::int64_t first, std::span<const float> block);

  // Whether every stretch is whole, or the recording ended.
  bool complete() const;

  // The stretches taken; the collector is empty afterwards.
  RecordingSamples samples();

 private:
  std::shared_ptr<RecordingSamples::Read> read_;
  std::size_t next_ = 0;  // the first stretch not yet whole
  bool ended_ = false;
};

}  // namespace vowelstart
