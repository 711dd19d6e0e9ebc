#include "tools/dsp/float_stream.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vowelstart::dsp {
namespace {

std::string systemError(int error) { return error ? std::strerror(error) : "unknown error"; }

}  // namespace

FloatReader::FloatReader(std::FILE* stream, std::string name)
    : stream_(stream), name_(std::move(name)) {}

std::size_t FloatReader::read(std::span<float> dst) {
  if (ended_ || dst.empty()) return 0;
  errno = 0;
  const std::size_t count = std::fread(dst.data(), sizeof(float), dst.size(), stream_);
  if (count < dst.size()) {
    if (std::ferror(stream_))
      throw std::runtime_error("read error on " + name_ + ": " + systemError(errno));
    ended_ = true;
  }
  return count;
}

std::size_t FloatReader::skip(std::size_t count) {
  std::array<float, 1024> scratch;
  std::size_t skipped = 0;
  while (skipped < count) {
    const std::size_t chunk = std::min(scratch.size(), count - skipped);
    const std::size_t got = read(std::span(scratch).first(chunk));
    skipped += got;
    if (got < chunk) break;
  }
  return skipped;
}

FloatWriter::FloatWriter(std::FILE* stream) : stream_(stream) {}

void FloatWriter::write(std::span<const float> values) {
  if (values.empty()) return;
  errno = 0;
  if (std::fwrite(values.data(), sizeof(float), values.size(), stream_) != values.size())
    throw std::runtime_error("write error: " + systemError(errno));
}

void FloatWriter::finish() {
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_))
    throw std::runtime_error("write error: " + systemError(errno));
}

InputFile::InputFile(const std::string& path) {
  if (path.empty()) {
    stream_ = stdin;
    name_ = "standard input";
    return;
  }
  name_ = path;
  stream_ = std::fopen(path.c_str(), "rb");
  owned_ = stream_ != nullptr;
}

InputFile::~InputFile() {
  if (owned_) std::fclose(stream_);
}

}  // namespace vowelstart::dsp
