/*
 * Copies chosen stretches of one channel out of a single forward pass and answers later requests
 * from memory. The ranges are clipped, sorted and merged into stretches, which SampleCollector
 * fills from the blocks it is given and then hands over to a RecordingSamples. Samples are
 * appended, so blocks must come in order and without gaps. A stretch keeps both the range asked
 * for and the samples found, which tells a recording that ended early from samples never asked
 * for.
 */
#include "samples/recording_samples.h"

#include <algorithm>
#include <utility>

#include "common/run_failure.h"
#include "recipe/tool_refusal.h"
#include "tools/wav/wav_input.h"

namespace vowelstart {
namespace {

// The ranges within the recording, in order, overlapping and touching ones
// merged.
std::vector<SampleRange> merged(std::vector<SampleRange> ranges) {
  // Clipped before sorting: a range wholly before the start ends up with its end at or below first
  // and is dropped below.
  for (SampleRange& range : ranges) range.first = std::max<std::int64_t>(range.first, 0);
  std::sort(ranges.begin(), ranges.end(), [](const SampleRange& a, const SampleRange& b) {
    return a.first < b.first || (a.first == b.first && a.end < b.end);
  });
  std::vector<SampleRange> result;
  for (const SampleRange& range : ranges) {
    if (range.end <= range.first) continue;
    // {0, 100}, {100, 150} and {120, 130} become {0, 150}; the max keeps the end when a range lies
    // inside the last one. stretch() needs one stretch to hold its whole request, so touching
    // ranges are joined too.
    if (!result.empty() && range.first <= result.back().end) {
      result.back().end = std::max(result.back().end, range.end);
    } else {
      result.push_back(range);
    }
  }
  return result;
}

}  // namespace

SampleCollector::SampleCollector(const std::string& wavFile, std::vector<SampleRange> ranges)
    : read_(std::make_shared<RecordingSamples::Read>()) {
  read_->wavFile = wavFile;
  for (const SampleRange& range : merged(std::move(ranges))) {
    read_->stretches.push_back({range, {}});
    // Made to its size at once: grown block by block, a long stretch would
    // be copied over and over.
    read_->stretches.back().samples.reserve(static_cast<std::size_t>(range.end - range.first));
  }
}

void SampleCollector::take(std::int64_t first, std::span<const float> block) {
  if (block.empty()) ended_ = true;
  std::vector<RecordingSamples::Stretch>& stretches = read_->stretches;
  const std::int64_t end = first + static_cast<std::int64_t>(block.size());
  // One block can feed several stretches. With {100, 300} and {900, 1200}, a block of 1024 from
  // sample 0 gives 200 samples to the first and 124 to the second; next_ then moves to the second,
  // which gets its other 176 from the next block.
  for (std::size_t i = next_; i < stretches.size() && stretches[i].range.first < end; ++i) {
    const std::int64_t from = std::max(stretches[i].range.first, first);
    const std::int64_t to = std::min(stretches[i].range.end, end);
    if (from < to)
      stretches[i].samples.insert(stretches[i].samples.end(), block.begin() + (from - first),
                                  block.begin() + (to - first));
  }
  while (next_ < stretches.size() && stretches[next_].range.end <= end) ++next_;
}

bool SampleCollector::complete() const { return ended_ || next_ == read_->stretches.size(); }

RecordingSamples SampleCollector::samples() {
  RecordingSamples samples;
  // read_ is null from here on, and take() and complete() dereference it, so neither may be called
  // afterwards.
  samples.read_ = std::move(read_);
  return samples;
}

RecordingSamples::RecordingSamples(const std::string& wavFile, int channel,
                                   std::vector<SampleRange> ranges) {
  SampleCollector collector(wavFile, std::move(ranges));
  if (!collector.complete()) {
    refusalAsFailure([&] {
      wav::WavInput input(wavFile, channel);
      std::vector<float> block;
      std::int64_t first = 0;
      while (!collector.complete()) {
        const std::size_t count = input.reader().readBlock(block);
        collector.take(first, std::span<const float>(block.data(), count));
        first += static_cast<std::int64_t>(count);
      }
      // An empty block ends the loop whatever caused it, so the input is checked once the loop is
      // over.
      input.checkRead();
    });
  }
  *this = collector.samples();
}

RecordingSamples RecordingSamples::unreadable(std::string why) {
  auto read = std::make_shared<Read>();
  read->problem = std::move(why);
  RecordingSamples samples;
  samples.read_ = std::move(read);
  return samples;
}

// The span points into the shared samples, so it is valid only while a RecordingSamples that
// shares them lives.
std::optional<RecordingSamples::Overlap> RecordingSamples::overlapping(SampleRange range) const {
  if (!read_) return std::nullopt;
  for (const Stretch& stretch : read_->stretches) {
    const std::int64_t stretchFirst = stretch.range.first;
    const auto stretchEnd = stretchFirst + static_cast<std::int64_t>(stretch.samples.size());
    if (range.end <= stretchFirst || range.first >= stretchEnd) continue;
    const std::int64_t first = std::max(range.first, stretchFirst);
    const std::int64_t end = std::min(range.end, stretchEnd);
    return Overlap{first, std::span<const float>(stretch.samples.data() + (first - stretchFirst),
                                                 static_cast<std::size_t>(end - first))};
  }
  return std::nullopt;
}

std::vector<float> RecordingSamples::stretch(std::int64_t first, std::size_t count) const {
  std::vector<float> out(count, 0.0f);
  const std::int64_t end = first + static_cast<std::int64_t>(count);
  // With first at -220, copying starts at out[220] and the 220 zeros before it remain as silence.
  const std::int64_t from = std::max<std::int64_t>(first, 0);
  if (from >= end) return out;  // all before the recording's start
  if (read_ && read_->problem) throw RunFailure(*read_->problem);
  if (read_) {
    for (const Stretch& stretch : read_->stretches) {
      // Compared with the range asked for, not the samples held, so a request past the recording's
      // end is no failure.
      if (stretch.range.first > from || stretch.range.end < end) continue;
      // What the stretch lacks of its range lies past the recording's end.
      const auto available =
          stretch.range.first + static_cast<std::int64_t>(stretch.samples.size());
      // If the range is {0, 1000} but the recording has 600 samples, 200 from sample 500 are 100
      // copied and 100 left at zero.
      if (available > from)
        std::copy(stretch.samples.begin() + (from - stretch.range.first),
                  stretch.samples.begin() + (std::min(available, end) - stretch.range.first),
                  out.begin() + (from - first));
      return out;
    }
  }
  const std::string wavFile = read_ ? read_->wavFile : std::string("the recording");
  throw RunFailure(wavFile + ": samples " + std::to_string(from) + " to " + std::to_string(end) +
                   " were not read");
}

}  // namespace vowelstart
