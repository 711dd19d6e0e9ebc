#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "common/one_line.h"
#include "corpus/error.h"
#include "corpus/file_write.h"
#include "corpus/text.h"

namespace vowelstart::corpus {
namespace {

[[noreturn]] void fail(const std::string& path, const char* doing, int error) {
  throw CorpusError(escapeControlCharacters(path) + ": cannot " + doing + ": " +
                    std::strerror(error));
}

// Where a write to `path` lands: the file a symbolic link names (through
// any chain of them), so that the link stays a link.
std::filesystem::path finalTarget(const std::string& path) {
  std::filesystem::path target = pathFromUtf8(path);
  std::error_code error;
  for (int hop = 0; hop < 40 && std::filesystem::is_symlink(target, error); ++hop) {
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes) {
  const std::filesystem::path target = finalTarget(path);
  // Renaming onto a named pipe, a device or a folder would replace it.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(target, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw CorpusError(escapeControlCharacters(path) + ": cannot write: it is not a regular file");
  std::random_device entropy;
  std::string temporary;
  int fd = -1;
  // A fresh name, created exclusively: a file of that name from elsewhere is
  // never written over.
  for (int attempt = 0; fd < 0; ++attempt) {
    const std::uint64_t suffix = (std::uint64_t{entropy()} << 32) | entropy();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(suffix));
    std::string name(1, '.');
    name += target.filename().string();
    name += '.';
    name += hex;
    name += ".tmp";
    temporary = (target.parent_path() / name).string();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) fail(path, "create a temporary file", errno);
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      const int error = result < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temporary.c_str());
      fail(path, "write", error);
    }
    written += static_cast<std::size_t>(result);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail(path, "write", error);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail(path, "write", error);
  }
}

}  // namespace vowelstart::corpus
