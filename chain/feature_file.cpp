/*
 * Holds the run's feature file as a stream, a name or both, and gives up whatever it holds when
 * the object goes.
 */
#include "chain/feature_file.h"

#include <utility>

namespace vowelstart {

FeatureFile::FeatureFile(std::FILE* stream, std::string path, std::string description)
    : stream_(stream), path_(std::move(path)), description_(std::move(description)) {}

// The source keeps no stream and no path, so its destructor has nothing to close or remove.
FeatureFile::FeatureFile(FeatureFile&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      path_(std::exchange(other.path_, std::string())),
      description_(std::move(other.description_)) {}

FeatureFile::~FeatureFile() {
  if (stream_) std::fclose(stream_);
  // Removed after closing, since Windows does not delete an open file.
  if (!path_.empty()) std::remove(path_.c_str());
}

std::FILE* FeatureFile::openForReading() {
  if (!stream_ && !path_.empty()) stream_ = std::fopen(path_.c_str(), "rb");
  return stream_;
}

}  // namespace vowelstart
