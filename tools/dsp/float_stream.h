// Raw float32 streams, the data format between the feature tools: no header,
// the machine's byte order. Read and write failures throw std::runtime_error,
// so that a tool never reports success after losing data.
//
// Both ends go through buffers of our own, with one read or write system call
// per buffer, straight on the file descriptor: a record is handed out where
// it lies in the input buffer, and an output record is filled where it will
// be written from, so no value is copied on its way through a tool. (stdio's
// buffers cannot do this, and glibc ignores the size that setvbuf is asked
// for when it is given no buffer, leaving every stream at 4 KiB.)
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vowelstart::dsp {

// Bytes moved by one read or write system call while a stream flows: 16
// frames of the chain. Larger buffers were measured slower on short
// recordings (their pages fault in), smaller ones spend more on system calls.
inline constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 18;

// Storage for a stream's bytes, not zero-filled: the stream writes every byte
// before it reads it, and pages that are never touched cost nothing.
class StreamBuffer {
 public:
  explicit StreamBuffer(std::size_t bytes);
  std::size_t size() const { return size_; }
  std::byte* data() const { return bytes_.get(); }
  // Makes room for `bytes` at least, keeping the first `kept` bytes.
  void grow(std::size_t bytes, std::size_t kept);

 private:
  std::unique_ptr<std::byte[]> bytes_;
  std::size_t size_;
};

class FloatReader {
 public:
  // Takes a stream opened in binary mode, before anything is read from it; it
  // is read through its descriptor from then on. `name` is used in messages.
  FloatReader(std::FILE* stream, std::string name);

  // The next `count` values, in place in the reader's buffer and valid until
  // the next call; fewer (perhaps none) when the input ends first. Bytes
  // after the last whole value are ignored.
  std::span<const float> next(std::size_t count);

  // Copies up to dst.size() values into dst and returns how many there were.
  std::size_t read(std::span<float> dst);

  // Reads and drops up to `count` values; returns how many there were.
  std::size_t skip(std::size_t count);

 private:
  // Reads until `bytes` are buffered after begin_, or the input ends.
  void fill(std::size_t bytes);

  int descriptor_;
  std::string name_;
  StreamBuffer buffer_;
  std::size_t begin_ = 0;  // first byte not handed out yet
  std::size_t end_ = 0;    // end of the bytes read
  bool ended_ = false;
};

class FloatWriter {
 public:
  // Takes a stream before anything is written to it; it is written through
  // its descriptor from then on.
  explicit FloatWriter(std::FILE* stream);

  // Room for the next `count` values, in place in the writer's buffer: the
  // caller sets every one of them before the next call.
  std::span<float> append(std::size_t count);
  void write(std::span<const float> values);
  // Writes out what is buffered; throws if anything written so far did not
  // reach the output.
  void finish();

 private:
  void flush();

  int descriptor_;
  StreamBuffer buffer_;
  std::size_t end_ = 0;  // bytes buffered
};

// The input file of a tool, or standard input when there is no path. Closes a
// file it opened.
class InputFile {
 public:
  explicit InputFile(const std::optional<std::string>& path);

  std::FILE* stream() const { return standardInput_ ? stdin : file_.get(); }
  const std::string& name() const { return name_; }
  bool isOpen() const { return stream() != nullptr; }
  // Why the file could not be opened.
  const std::string& openError() const { return openError_; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  bool standardInput_ = false;
  std::string name_;
  std::string openError_;
};

}  // namespace vowelstart::dsp
