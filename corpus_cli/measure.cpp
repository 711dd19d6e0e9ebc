#include "corpus_cli/measure.h"

#include <cmath>
#include <cstdio>

#include "common/run_failure.h"
#include "core/frame_time.h"
#include "corpus/number.h"
#include "features/chain_source.h"

namespace vowelstart {
namespace {

using corpus::RowStatus;
using corpus::VowelRow;

void fail(VowelRow& row, const std::string& message) {
  row.status = RowStatus::Error;
  row.onset.clear();
  row.message = message;
}

std::string seconds(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f s", value);
  return text;
}

}  // namespace

std::string onsetText(double startSec) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", startSec);
  return text;
}

Measurer::Measurer(const FeatureParams& features, const SearchParams& search,
                   std::optional<std::string> toolDir, const TerminationWatch* watch)
    : features_(features),
      search_(search),
      toolDir_(std::move(toolDir)),
      watch_(watch),
      inProcess_(features) {}

MFCCFrames Measurer::makeFrames(const std::string& wavFile) {
  if (toolDir_) return featuresFromChain(wavFile, features_, *toolDir_, watch_);
  return inProcess_.make(wavFile, watch_);
}

std::vector<std::optional<double>> Measurer::measure(corpus::RecordingRows& recording) {
  std::vector<std::optional<double>> starts(recording.rows.size());
  bool pending = false;
  for (const VowelRow& row : recording.rows) pending = pending || row.status == RowStatus::Pending;
  if (!pending) return starts;

  MFCCFrames frames;
  try {
    frames = makeFrames(recording.wav);
  } catch (const RunFailure& failure) {
    for (VowelRow& row : recording.rows) {
      if (row.status == RowStatus::Pending) fail(row, failure.what());
    }
    return starts;
  }
  for (std::size_t i = 0; i < recording.rows.size(); ++i) {
    if (recording.rows[i].status == RowStatus::Pending)
      starts[i] = measureRow(frames, recording.rows[i]);
  }
  return starts;
}

std::optional<double> Measurer::measureRow(const MFCCFrames& frames, VowelRow& row) {
  const double pointSec = *row.point;
  const std::string point = "point " + corpus::formatNumber(pointSec) + " s";
  if (!pointFrameFits(pointSec, frames.framePeriod, search_.searchRange1)) {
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
  if (pointSec > recordingSec) {
    fail(row, point + " lies beyond the end of the recording" + length);
    return std::nullopt;
  }
  const SearchResult result = findVowelStart(pointSec, frames, search_, scratch_);
  if (result.range1.empty() || result.range2.empty()) {
    fail(row, point + " finds no frame of the recording" + length + " in its search range");
    return std::nullopt;
  }
  row.onset = onsetText(result.startSec);
  row.status = RowStatus::Ok;
  row.message.clear();
  return result.startSec;
}

}  // namespace vowelstart
