/*
 * Collects the recordings a run will measure, from a points file or by searching the given paths,
 * and keeps one shard of them. Either pointsFile or recordings is filled, and size and rowsOf
 * choose by whether pointsFile is set. refuseOverwrites takes the finished Work, so it compares
 * paths for this shard's recordings only.
 */
#include "corpus_cli/work.h"

#include <filesystem>

#include "corpus/error.h"
#include "corpus/text.h"
#include "corpus_cli/refused.h"

namespace vowelstart {
namespace {

// One recording, paired with the TextGrid named instead of a neighbour: a
// TextGrid kept elsewhere, a long recording left where it is.
void pairWithNamedTextGrid(Work& work, const std::string& textgrid) {
  for (corpus::Recording& recording : work.recordings) {
    recording.textgrid = textgrid;
    // Only the file name is kept, so copyPath puts the copy directly in the output folder.
    recording.textgridRelative = corpus::utf8FromPath(corpus::pathFromUtf8(textgrid).filename());
    recording.problem.clear();
  }
  work.notes.clear();
}

// The shard's items, by their place among all of them.
template <typename Items>
void keepShard(Items& items, const Shard& shard) {
  std::size_t position = 0;
  // Places start at 1 and advance for dropped items too. The count is captured by reference, so it
  // carries on even if the algorithm copies the predicate.
  std::erase_if(items, [&](const auto&) { return !shard.takes(++position); });
}

}  // namespace

corpus::RecordingRows Work::rowsOf(std::size_t i, const corpus::PointChoice& choice) const {
  // Rows from a points file come as they were read; `choice` plays no part.
  if (pointsFile) return pointsFile->recordings[i];
  return corpus::rowsFromRecording(recordings[i], choice);
}

Work findWork(const CorpusOptions& options) {
  Work work;
  try {
    if (options.pointsFile) {
      work.pointsFile = corpus::readPointsFile(*options.pointsFile);
      work.extraColumns = work.pointsFile->extraColumns;
    } else {
      // Only the first path is looked at, so options.paths must not be empty here.
      if (options.textgrid && std::filesystem::is_directory(corpus::pathFromUtf8(options.paths[0])))
        throw Refused{"--textgrid needs a recording, and " + options.paths[0] + " is a folder", 2,
                      true};
      corpus::Corpus found = corpus::discoverCorpus(options.paths);
      work.recordings = std::move(found.recordings);
      work.notes = std::move(found.notes);
      if (options.textgrid) pairWithNamedTextGrid(work, *options.textgrid);
    }
  } catch (const corpus::CorpusError& error) {
    throw Refused{error.what(), 2, !options.pointsFile};
  }
  // Taken before the shard is cut: with 10 recordings of which the shard takes 3, found is 10
  // while size() becomes 3.
  work.found = work.size();
  if (work.pointsFile) {
    keepShard(work.pointsFile->recordings, options.shard);
  } else {
    keepShard(work.recordings, options.shard);
  }
  return work;
}

// options.textgrids must be set. An absolute `relative` would replace the folder instead of being
// joined to it.
std::string copyPath(const CorpusOptions& options, const std::string& relative) {
  return corpus::utf8FromPath(corpus::pathFromUtf8(*options.textgrids) /
                              corpus::pathFromUtf8(relative));
}

void refuseOverwrites(const CorpusOptions& options, const Work& work) {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  if (options.pointsFile) inputs.push_back(*options.pointsFile);
  for (const corpus::Recording& recording : work.recordings) {
    inputs.push_back(recording.wav);
    // A recording without a TextGrid has none to protect and gets no copy.
    if (!recording.textgrid.empty()) {
      inputs.push_back(recording.textgrid);
      if (options.textgrids) outputs.push_back(copyPath(options, recording.textgridRelative));
    }
  }
  // With a points file work.recordings is empty, so the loop above added nothing and the
  // recordings to protect come from here.
  if (work.pointsFile) {
    for (const corpus::RecordingRows& recording : work.pointsFile->recordings)
      inputs.push_back(recording.wav);
  }
  if (options.output) outputs.push_back(*options.output);
  if (options.report) outputs.push_back(*options.report);
  if (auto overwrite = corpus::findOverwrite(inputs, outputs)) throw Refused{*overwrite, 2};
}

}  // namespace vowelstart
