// The run's feature file: the chain's last stage writes the frames into it,
// readMFCC reads them back. It is private to the run and gone on every way
// out that the program controls. The platform makes it (createFeatureFile in
// chain_platform.h), in the system's temporary folder:
//   POSIX:   a file without a name ($TMPDIR, else /tmp), open for reading
//            and handed to the last stage as its standard output. Nothing
//            can swap it, and nothing is left behind, even after SIGKILL.
//   Windows: a new file under a name unique to the run, which cmd.exe opens
//            by that name; removed when this object goes.
#pragma once

#include <cstdio>
#include <string>

namespace vowelstart {

class FeatureFile {
 public:
  // Takes ownership of stream (may be null: then the name is opened when the
  // frames are read) and of the file called path (may be empty: no name).
  FeatureFile(std::FILE* stream, std::string path, std::string description);
  FeatureFile(FeatureFile&& other) noexcept;
  FeatureFile& operator=(FeatureFile&&) = delete;
  FeatureFile(const FeatureFile&) = delete;
  FeatureFile& operator=(const FeatureFile&) = delete;
  ~FeatureFile();

  // The open file, or null when it has not been opened.
  std::FILE* stream() const { return stream_; }
  // The name another program opens it by; empty when it has none.
  const std::string& path() const { return path_; }
  // How diagnostics name it.
  const std::string& description() const { return description_; }

  // The file for reading its frames: the open one, or else the name opened
  // now. Null when that fails, with errno saying why.
  std::FILE* openForReading();

 private:
  std::FILE* stream_;
  std::string path_;
  std::string description_;
};

}  // namespace vowelstart
