#include "tools/dsp/float_stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vowelstart::dsp {
namespace {

std::string systemError(int error) { return error ? std::strerror(error) : "unknown error"; }

#ifdef _WIN32
int descriptorOf(std::FILE* stream) { return _fileno(stream); }

// The C runtime's calls take an unsigned count and return an int.
long long readSome(int descriptor, std::byte* bytes, std::size_t count) {
  return _read(descriptor, bytes, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}

long long writeSome(int descriptor, const std::byte* bytes, std::size_t count) {
  return _write(descriptor, bytes, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}
#else
// A pipe then holds one buffer of ours, so that a writer and its reader each
// move a whole buffer per call. Only takes effect on a pipe, and a pipe of
// that size may be refused; both are harmless.
int descriptorOf(std::FILE* stream) {
  const int descriptor = fileno(stream);
#ifdef F_SETPIPE_SZ
  ::fcntl(descriptor, F_SETPIPE_SZ, static_cast<int>(kStreamBufferBytes));
#endif
  return descriptor;
}

long long readSome(int descriptor, std::byte* bytes, std::size_t count) {
  return ::read(descriptor, bytes, count);
}

long long writeSome(int descriptor, const std::byte* bytes, std::size_t count) {
  return ::write(descriptor, bytes, count);
}
#endif

}  // namespace

StreamBuffer::StreamBuffer(std::size_t bytes) : bytes_(new std::byte[bytes]), size_(bytes) {}

void StreamBuffer::grow(std::size_t bytes, std::size_t kept) {
  if (bytes <= size_) return;
  std::unique_ptr<std::byte[]> larger(new std::byte[bytes]);
  std::memcpy(larger.get(), bytes_.get(), kept);
  bytes_ = std::move(larger);
  size_ = bytes;
}

FloatReader::FloatReader(std::FILE* stream, std::string name)
    : descriptor_(descriptorOf(stream)), name_(std::move(name)), buffer_(kStreamBufferBytes) {}

void FloatReader::fill(std::size_t bytes) {
  while (!ended_ && end_ - begin_ < bytes) {
    // The unread part moves to the front when less than half the buffer is
    // left to read into (or the record would not fit): reads stay large.
    if (begin_ > 0 &&
        (buffer_.size() - begin_ < bytes || buffer_.size() - end_ < buffer_.size() / 2)) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    buffer_.grow(bytes, end_);
    errno = 0;
    const long long got = readSome(descriptor_, buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("read error on " + name_ + ": " + systemError(errno));
    }
    if (got == 0) ended_ = true;
    end_ += static_cast<std::size_t>(got);
  }
}

std::span<const float> FloatReader::next(std::size_t count) {
  fill(count * sizeof(float));
  const std::size_t values = std::min(count, (end_ - begin_) / sizeof(float));
  const auto* first = reinterpret_cast<const float*>(buffer_.data() + begin_);
  begin_ += values * sizeof(float);
  if (begin_ == end_) begin_ = end_ = 0;
  return {first, values};
}

std::size_t FloatReader::read(std::span<float> dst) {
  std::size_t done = 0;
  while (done < dst.size()) {
    // At most a buffer at a time, so that a large request does not grow it.
    const std::size_t chunk = std::min(dst.size() - done, kStreamBufferBytes / sizeof(float));
    const std::span<const float> values = next(chunk);
    std::copy(values.begin(), values.end(), dst.begin() + static_cast<std::ptrdiff_t>(done));
    done += values.size();
    if (values.size() < chunk) break;
  }
  return done;
}

std::size_t FloatReader::skip(std::size_t count) {
  std::size_t skipped = 0;
  while (skipped < count) {
    const std::size_t chunk = std::min(count - skipped, kStreamBufferBytes / sizeof(float));
    const std::size_t got = next(chunk).size();
    skipped += got;
    if (got < chunk) break;
  }
  return skipped;
}

FloatWriter::FloatWriter(std::FILE* stream)
    : descriptor_(descriptorOf(stream)), buffer_(kStreamBufferBytes) {}

std::span<float> FloatWriter::append(std::size_t count) {
  const std::size_t bytes = count * sizeof(float);
  if (buffer_.size() - end_ < bytes) {
    flush();
    buffer_.grow(bytes, 0);
  }
  auto* first = reinterpret_cast<float*>(buffer_.data() + end_);
  end_ += bytes;
  return {first, count};
}

void FloatWriter::write(std::span<const float> values) {
  if (values.empty()) return;
  std::copy(values.begin(), values.end(), append(values.size()).begin());
}

void FloatWriter::flush() {
  std::size_t done = 0;
  while (done < end_) {
    errno = 0;
    const long long put = writeSome(descriptor_, buffer_.data() + done, end_ - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw std::runtime_error("write error: " + systemError(errno));
    done += static_cast<std::size_t>(put);
  }
  end_ = 0;
}

void FloatWriter::finish() { flush(); }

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
