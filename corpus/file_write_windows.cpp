/*
 * Writes a whole file on Windows through a temporary one beside the target, which takes the
 * target's place in the last step. The order is create, write, close, move; a fault after creation
 * removes the temporary file and throws through fail. Faults of the C runtime are worded from
 * errno, those of the move from GetLastError by systemMessage.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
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

[[noreturn]] void fail(const std::string& path, const char* doing, const std::string& reason) {
  throw CorpusError(escapeControlCharacters(path) + ": cannot " + doing + ": " + reason);
}

std::string systemMessage(DWORD error) {
  char buffer[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, buffer, sizeof buffer, nullptr);
  // The length is 0 when there is no text for the code, which ends in "error 5" or the like below.
  std::string message(buffer, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes) {
  const std::filesystem::path target = pathFromUtf8(path);
  std::random_device entropy;
  std::wstring temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    const std::uint64_t suffix = (std::uint64_t{entropy()} << 32) | entropy();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(suffix));
    const std::filesystem::path name =
        target.parent_path() /
        (L"." + target.filename().wstring() + L"." + std::wstring(hex, hex + 16) + L".tmp");
    temporary = name.wstring();
    // Without _O_BINARY the runtime would write LF as CRLF, and so a record's CRLF as CR CR LF.
    fd = _wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
    // A name already taken leads to another try, up to 101 in all; other faults end the call at
    // once.
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      fail(path, "create a temporary file", std::strerror(errno));
    }
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    // _write returns its count as an int, so 3000000000 bytes go in pieces of at most 1073741823.
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - written, INT_MAX / 2);
    const int result = _write(fd, bytes.data() + written, static_cast<unsigned int>(chunk));
    if (result <= 0) {
      // errno is saved before the cleanup calls, which may change it.
      const int error = result < 0 ? errno : EIO;
      _close(fd);
      _wunlink(temporary.c_str());
      fail(path, "write", std::strerror(error));
    }
    written += static_cast<std::size_t>(result);
  }
  // The move would fail while this descriptor holds the file open, so the close comes first.
  if (_close(fd) != 0) {
    const int error = errno;
    _wunlink(temporary.c_str());
    fail(path, "write", std::strerror(error));
  }
  if (!MoveFileExW(temporary.c_str(), target.wstring().c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    _wunlink(temporary.c_str());
    fail(path, "write", systemMessage(error));
  }
}

}  // namespace vowelstart::corpus
