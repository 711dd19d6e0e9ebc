// Raw float32 streams, the data format between the feature tools: no header,
// the machine's byte order. Read and write failures throw std::runtime_error,
// so that a tool never reports success after losing data.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vowelstart::dsp {

class FloatReader {
 public:
  // Takes a stream opened in binary mode, before anything is read from it;
  // `name` is used in messages.
  FloatReader(std::FILE* stream, std::string name);

  // Reads up to dst.size() whole values and returns how many were read; fewer
  // means the input has ended. Bytes after the last whole value are ignored.
  std::size_t read(std::span<float> dst);

  // Reads and drops up to `count` values; returns how many there were.
  std::size_t skip(std::size_t count);

 private:
  std::FILE* stream_;
  std::string name_;
  bool ended_ = false;
};

class FloatWriter {
 public:
  // Takes a stream before anything is written to it.
  explicit FloatWriter(std::FILE* stream);
  void write(std::span<const float> values);
  // Flushes; throws if anything written so far did not reach the output.
  void finish();

 private:
  std::FILE* stream_;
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
