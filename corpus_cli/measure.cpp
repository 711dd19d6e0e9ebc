/*
 * Turns the pending rows of one recording into onsets or errors. measure first gathers what the
 * search needs: the feature frames, made by the external chain or in this process, and, for
 * refinement or pictures, the samples around the points. It then runs measureRow over the rows, in
 * one stretch or in parts handed to the runner. The parts share the frames and the refiner, which
 * they only read, while each worker searches with its own scratch_. A RunFailure while gathering
 * becomes the message of the rows still pending.
 */
#include "corpus_cli/measure.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "chain/chain_source.h"
#include "common/run_failure.h"
#include "core/frame_time.h"
#include "corpus/number.h"
#include "samples/point_samples.h"
#include "samples/start_refiner.h"

namespace vowelstart {
namespace {

using corpus::RowStatus;
using corpus::VowelRow;

// Moves the row out of Pending, so that a later pass skips it, and clears the onset, so that an
// error never stands beside a time.
void fail(VowelRow& row, const std::string& message) {
  row.status = RowStatus::Error;
  row.onset.clear();
  row.message = message;
}

// A recording is made in parts from this many frames on (about 24 s at
// the default period), and its points searched in parts from this many on:
// below that, a part would cost more to hand over than it saves.
constexpr std::int64_t kFramesWorthSharing = 4096;
// Compared with all the rows of the recording, settled ones included: 63 rows are searched by one
// worker, 64 are shared.
constexpr std::size_t kPointsWorthSharing = 64;

std::string seconds(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f s", value);
  return text;
}

}  // namespace

// Six decimals: 1.25 gives "1.250000". Marks find their row by this text, so another format would
// part exported marks from newly made tables.
std::string onsetText(double startSec) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", startSec);
  return text;
}

Measurer::Measurer(const Analysis& analysis, std::optional<std::string> toolDir,
                   const TerminationWatch* watch, PartsRunner* runner)
    : analysis_(analysis),
      toolDir_(std::move(toolDir)),
      watch_(watch),
      runner_(runner),
      inProcess_(analysis.features) {}

// The tool folder wins over everything else, then the parts, then the single pass. Only the single
// pass feeds the collector; after the other two it stays incomplete, and samplesFor reads the
// samples separately.
MFCCFrames Measurer::makeFrames(const std::string& wavFile, SampleCollector* collector) {
  if (toolDir_) return featuresFromChain(wavFile, analysis_.features, *toolDir_, watch_);
  if (runner_ && runner_->workers() > 1) {
    const std::optional<std::int64_t> count = inProcess_.frameCount(wavFile);
    if (count && *count >= kFramesWorthSharing) return makeFramesInParts(wavFile, *count);
  }
  if (!collector) return inProcess_.make(wavFile, watch_);
  return inProcess_.make(wavFile, watch_,
                         [collector](std::int64_t first, std::span<const float> block) {
                           collector->take(first, block);
                         });
}

// One part per worker, each worker reading only its part's samples: the
// same bits as one pass.
MFCCFrames Measurer::makeFramesInParts(const std::string& wavFile, std::int64_t frameCount) {
  // MFCCFrames holds its frame count in 32 bits, and the cast below would change a larger one.
  if (frameCount > INT32_MAX) throw RunFailure(wavFile + ": too many frames");
  const auto frameSize = static_cast<std::size_t>(analysis_.features.mfccDim);
  auto table =
      std::make_shared<std::vector<float>>(static_cast<std::size_t>(frameCount) * frameSize);
  const std::int64_t parts = runner_->workers();
  std::vector<PartsRunner::Part> work;
  for (std::int64_t part = 0; part < parts; ++part) {
    // Each part ends where the next begins, so no frame is missed or written twice and the workers
    // need no lock. With 4096 frames and 3 workers the parts are 0 to 1365, 1365 to 2730 and 2730
    // to 4096, the end excluded.
    const std::int64_t first = frameCount * part / parts;
    const std::int64_t last = frameCount * (part + 1) / parts;
    float* out = table->data() + static_cast<std::size_t>(first) * frameSize;
    // The part must use the inProcess_ of the worker it is given, not this one's, as several run
    // at once. Holding wavFile by reference is sound because runAll returns only when all parts
    // have run.
    work.push_back([&wavFile, first, last, out, this](Measurer& worker) {
      worker.inProcess_.makeRange(wavFile, first, last, out, watch_);
    });
  }
  runner_->runAll(std::move(work), *this);
  MFCCFrames frames;
  frames.frameCount = static_cast<std::int32_t>(frameCount);
  frames.mfccDim = analysis_.features.mfccDim;
  frames.framePeriod = analysis_.features.framePeriod;
  // Points at the floats but shares ownership of the whole vector, which therefore lives as long
  // as any copy of the frames.
  if (frameCount > 0) frames.values = std::shared_ptr<const float>(table, table->data());
  return frames;
}

// What -r and the report need of the recording: taken from the features'
// own pass over its samples where there is one, else read in a pass of
// their own. Throws RunFailure only for -r: the report shows why it has no
// pictures instead.
RecordingSamples Measurer::samplesFor(const std::string& wavFile,
                                      const std::vector<SampleRange>& needs,
                                      SampleCollector& collector) {
  if (collector.complete()) return collector.samples();
  try {
    return RecordingSamples(wavFile, analysis_.features.channel, needs);
  } catch (const RunFailure& failure) {
    // Refinement cannot go on without samples, so this failure reaches measure, which puts it into
    // the pending rows.
    if (analysis_.refinement) throw refinerReadFailure(wavFile, failure);
    return RecordingSamples::unreadable(failure.what());
  }
}

std::vector<std::optional<MeasuredStart>> Measurer::measure(corpus::RecordingRows& recording,
                                                            RecordingSamples* pictureSamples) {
  std::vector<std::optional<MeasuredStart>> starts(recording.rows.size());
  bool pending = false;
  for (const VowelRow& row : recording.rows) pending = pending || row.status == RowStatus::Pending;
  // A recording with no pending row is not opened at all.
  if (!pending) return starts;

  MFCCFrames frames;
  std::optional<StartRefiner> refiner;
  try {
    if (!analysis_.refinement && !pictureSamples) {
      frames = makeFrames(recording.wav);
    } else {
      std::vector<double> points;
      for (const VowelRow& row : recording.rows) {
        // A pending row must have a point: it is read here and in measureRow without a check.
        if (row.status == RowStatus::Pending) points.push_back(*row.point);
      }
      const std::vector<SampleRange> needs =
          pointNeeds(points, analysis_.features, analysis_.search, analysis_.refinement,
                     pictureSamples != nullptr);
      SampleCollector collector(recording.wav, needs);
      frames = makeFrames(recording.wav, &collector);
      RecordingSamples samples = samplesFor(recording.wav, needs, collector);
      // The copy for the pictures has to come before the refiner, which takes the samples over by
      // move.
      if (pictureSamples) *pictureSamples = samples;
      if (analysis_.refinement) refiner.emplace(std::move(samples), *analysis_.refinement);
    }
  } catch (const RunFailure& failure) {
    // Rows that were already settled keep their own status and message.
    for (VowelRow& row : recording.rows) {
      if (row.status == RowStatus::Pending) fail(row, failure.what());
    }
    return starts;
  }
  const StartRefiner* refining = refiner ? &*refiner : nullptr;
  // Rows that are not pending, and those measureRow fails, leave an empty entry in starts, which
  // keeps the index of its row.
  const auto measureRows = [&](Measurer& worker, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (recording.rows[i].status == RowStatus::Pending)
        starts[i] = worker.measureRow(frames, recording.rows[i], refining);
    }
  };
  const std::size_t count = recording.rows.size();
  if (!runner_ || runner_->workers() < 2 || count < kPointsWorthSharing) {
    measureRows(*this, 0, count);
    return starts;
  }
  // Each part fills rows of its own, with its worker's scratch.
  std::vector<PartsRunner::Part> work;
  const std::size_t parts = runner_->workers();
  for (std::size_t part = 0; part < parts; ++part) {
    const std::size_t begin = count * part / parts;
    const std::size_t end = count * (part + 1) / parts;
    work.push_back(
        [&measureRows, begin, end](Measurer& worker) { measureRows(worker, begin, end); });
  }
  runner_->runAll(std::move(work), *this);
  return starts;
}

// Checks the point from the coarsest fault to the finest, then searches, then refines. Every way
// out settles the row, as Ok with an onset or as Error with a message. It writes to scratch_, so
// two threads must not call it on the same Measurer.
std::optional<MeasuredStart> Measurer::measureRow(const MFCCFrames& frames, VowelRow& row,
                                                  const StartRefiner* refiner) {
  const double pointSec = *row.point;
  const std::string point = "point " + corpus::formatNumber(pointSec) + " s";
  // Comes first because the search works with frame numbers: a point whose frame does not fit in
  // 32 bits must be turned away before any is computed from it.
  if (!pointFrameFits(pointSec, frames.framePeriod, analysis_.search.searchRange1)) {
    fail(row, point + " lies too far from the recording: its frame and search range do not " +
                  "fit in 32 bits");
    return std::nullopt;
  }
  const double recordingSec = frameToSeconds(frames.frameCount, frames.framePeriod);
  const std::string length = " (" + seconds(recordingSec) + ")";
  if (pointSec < 0) {
    fail(row, point + " lies before the start of the recording");
    return std::nullopt;
  }
  // The length is that of the frames, not of the samples. A point exactly at the end passes here
  // and is refused below if its search range holds no frame.
  if (pointSec > recordingSec) {
    fail(row, point + " lies beyond the end of the recording" + length);
    return std::nullopt;
  }
  const SearchResult result = findVowelStart(pointSec, frames, analysis_.search, scratch_);
  if (result.range1.empty() || result.range2.empty()) {
    fail(row, point + " finds no frame of the recording" + length + " in its search range");
    return std::nullopt;
  }
  // The refiner starts from the time the search found. Both times are returned, so that the report
  // can show how far refinement moved the onset.
  const double startSec = refiner ? refiner->refine(result.startSec, pointSec) : result.startSec;
  row.onset = onsetText(startSec);
  row.status = RowStatus::Ok;
  row.message.clear();
  return MeasuredStart{startSec, result.startSec};
}

}  // namespace vowelstart
