/*
 * Reads in advance the samples that refining may need, then refines from memory. The constructor
 * turns each point into a sample range, merges the ranges and fills one stretch for each in a
 * single forward pass over the recording. Afterwards refine looks up the stretch that its span
 * overlaps and hands the shared part to refineOnset. Both sides take their parameters from
 * refinement_, so the spans asked for later match the ranges read.
 */
#include "features/start_refiner.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "common/run_failure.h"
#include "common/sample_rate.h"
#include "refine/refine_onset.h"
#include "tools/dsp/tool_cli.h"
#include "tools/wav/wav_input.h"

namespace vowelstart {
namespace {

using Range = std::pair<std::int64_t, std::int64_t>;  // [first, end) in samples

// The samples a point's start can need: its start lies within the wide
// search range, (searchRange1 + 1) frames before the point to searchRange1
// after it, and the refinement reaches past either end.
Range neededBy(double pointSec, const FeatureParams& features, const SearchParams& search,
               const RefineParameters& refine) {
  // With a frame period of 441 samples at 44.1 kHz and a searchRange1 of 20, the starts tried are
  // 0.21 s before the point and 0.20 s after it. Only the beginning is limited to the recording;
  // an end beyond it just leaves the stretch short.
  const double frameSec = static_cast<double>(features.framePeriod) / SAMPLE_RATE;
  const double range1 = static_cast<double>(search.searchRange1);
  const SampleSpan earliest = refineSpan(pointSec - (range1 + 1) * frameSec, pointSec, refine);
  const SampleSpan latest = refineSpan(pointSec + range1 * frameSec, pointSec, refine);
  return {std::max<std::int64_t>(earliest.first, 0), latest.end};
}

// The ranges in order, overlapping ones merged.
std::vector<Range> merged(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<Range> result;
  for (const Range& range : ranges) {
    // A range can be empty once its beginning was raised to 0, as for a point well before the
    // recording.
    if (range.second <= range.first) continue;
    // Ranges that merely touch are joined too, and max keeps a contained range from shortening the
    // result: [100, 300), [200, 250) and [300, 400) become [100, 400).
    if (!result.empty() && range.first <= result.back().second) {
      result.back().second = std::max(result.back().second, range.second);
    } else {
      result.push_back(range);
    }
  }
  return result;
}

RefineParameters parametersOf(Refinement refinement) {
  return refinement == Refinement::recommended ? recommendedRefinement() : RefineParameters{};
}

}  // namespace

StartRefiner::StartRefiner(const std::string& wavFile, const std::vector<double>& pointsSec,
                           const Analysis& analysis)
    : refinement_(analysis.refinement.value_or(Refinement::standard)) {
  const RefineParameters parameters = parametersOf(refinement_);
  std::vector<Range> ranges;
  for (double pointSec : pointsSec)
    ranges.push_back(neededBy(pointSec, analysis.features, analysis.search, parameters));
  ranges = merged(std::move(ranges));
  // Stretch i belongs to range i; the reading loop below relies on this shared index.
  for (const Range& range : ranges) stretches_.push_back({range.first, {}});

  const auto fail = [&](std::string why) {
    // The reader's messages begin with the path, which ours names already.
    if (why.starts_with(wavFile + ": ")) why.erase(0, wavFile.size() + 2);
    return RunFailure("StartRefiner(): cannot read the samples of " + wavFile + " for -r: " + why);
  };
  // Optional, so that opening can have a try of its own while the input stays alive for the
  // reading after it.
  std::optional<wav::WavInput> input;
  try {
    input.emplace(wavFile, analysis.features.channel);
  } catch (const dsp::ToolError& refused) {
    throw fail(refused.what());
  }
  wav::ChannelReader& reader = input->reader();
  std::vector<float> block;
  // The recording's sample at block[0].
  std::int64_t blockFirst = 0;
  std::size_t next = 0;  // the first stretch not yet complete
  // Reading stops with the last stretch filled, not at the recording's end.
  while (next < stretches_.size()) {
    const std::size_t count = reader.readBlock(block);
    if (count == 0) break;
    const std::int64_t blockEnd = blockFirst + static_cast<std::int64_t>(count);
    // One block may serve several stretches, and one stretch may span blocks. For the range [8000,
    // 9000) and blocks of 4096, the block starting at 4096 gives its elements 3904 to 4095, and
    // the following one its elements 0 to 807. The ranges are sorted, so the first that begins
    // past the block ends the loop.
    for (std::size_t i = next; i < stretches_.size() && ranges[i].first < blockEnd; ++i) {
      const std::int64_t from = std::max(ranges[i].first, blockFirst);
      const std::int64_t to = std::min(ranges[i].second, blockEnd);
      if (from < to)
        stretches_[i].samples.insert(stretches_[i].samples.end(),
                                     block.begin() + (from - blockFirst),
                                     block.begin() + (to - blockFirst));
    }
    while (next < stretches_.size() && ranges[next].second <= blockEnd) ++next;
    blockFirst = blockEnd;
  }
  try {
    // A broken read ends the loop like the recording's end does, so it is told apart here.
    input->checkRead();
  } catch (const dsp::ToolError& refused) {
    throw fail(refused.what());
  }
}

// The start should come from one of the constructor's points; for other places the samples may not
// be held, and the start then returns unchanged.
double StartRefiner::refine(double startSec, double pointSec) const {
  const RefineParameters parameters = parametersOf(refinement_);
  const SampleSpan span = refineSpan(startSec, pointSec, parameters);
  for (const Stretch& stretch : stretches_) {
    const auto stretchEnd = stretch.first + static_cast<std::int64_t>(stretch.samples.size());
    if (span.end <= stretch.first || span.first >= stretchEnd) continue;
    // The span may reach beyond the samples held, at the recording's start or end, so it is cut to
    // them; `first` then tells refineOnset where in the recording the cut piece begins.
    const std::int64_t first = std::max(span.first, stretch.first);
    const std::int64_t end = std::min(span.end, stretchEnd);
    const std::span<const float> samples(stretch.samples.data() + (first - stretch.first),
                                         static_cast<std::size_t>(end - first));
    return refineOnset(samples, first, startSec, pointSec, parameters);
  }
  return startSec;  // no sample of the recording around it
}

}  // namespace vowelstart
