#include "tools/dsp/float_stream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifdef __linux__
#include <fcntl.h>
#endif

namespace vowelstart::dsp {
namespace {

std::string systemError(int error) { return error ? std::strerror(error) : "unknown error"; }

// A frame of the chain is 16 KiB; pipes hold 64 KiB by default. Bigger
// buffers mean fewer system calls and fewer switches between the tools.
constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 18;

void enlargeBuffers(std::FILE* stream) {
  std::setvbuf(stream, nullptr, _IOFBF, kStreamBufferBytes);
#ifdef __linux__
  // Only takes effect on a pipe; failing is harmless.
  ::fcntl(fileno(stream), F_SETPIPE_SZ, static_cast<int>(kStreamBufferBytes));
#endif
}

}  // namespace

FloatReader::FloatReader(std::FILE* stream, std::string name)
    : stream_(stream), name_(std::move(name)) {
  enlargeBuffers(stream_);
}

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

FloatWriter::FloatWriter(std::FILE* stream) : stream_(stream) { enlargeBuffers(stream_); }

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

InputFile::InputFile(const std::optional<std::string>& path) {
  if (!path) {
    standardInput_ = true;
    name_ = "standard input";
    return;
  }
  name_ = *path;
  errno = 0;
  file_.reset(std::fopen(path->c_str(), "rb"));
  if (!file_) openError_ = systemError(errno);
}

}  // namespace vowelstart::dsp
