// Windows: the four stages run as one pipeline of cmd.exe, started hidden and
// waited for. cmd.exe parses the line, so every path is quoted by cmd's rules
// (see quoteForCmd), and each stage's standard error goes to a file of its
// own beside the feature file: cmd ends with the status of the pipeline's
// last command only, so what the earlier stages wrote there is all that
// shows their failure.
#include "features/tool_chain_windows.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <utility>

#include "common/run_failure.h"

namespace vowelstart {
namespace {

std::string systemMessage(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.'))
    --length;
  if (length == 0) return "Windows error " + std::to_string(error);
  return std::string(text, length);
}

std::string randomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kLetters = sizeof kAlphabet - 1;
  std::string suffix;
  while (suffix.size() < 12) {
    unsigned char bytes[32];
    const NTSTATUS status =
        BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0)
      throw RunFailure("makeMFCC(): no random numbers for the feature file's name (status " +
                       std::to_string(status) + ")");
    for (const unsigned char byte : bytes) {
      // Only whole rounds of the alphabet, so every letter is equally likely.
      if (byte < 256 / kLetters * kLetters && suffix.size() < 12) suffix += kAlphabet[byte % kLetters];
    }
  }
  return suffix;
}

// A new, empty file that no one else made; false when the name is taken.
bool createExclusively(const std::string& path) {
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
    throw RunFailure("makeMFCC(): cannot create " + path + ": " + systemMessage(error));
  }
  CloseHandle(handle);
  return true;
}

// One stage's error file, removed when the object goes.
class ErrorFile {
 public:
  explicit ErrorFile(std::string path) : path_(std::move(path)) {
    if (!createExclusively(path_)) throw RunFailure("makeMFCC(): " + path_ + " exists already");
  }
  ErrorFile(ErrorFile&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}
  ErrorFile& operator=(ErrorFile&&) = delete;
  ErrorFile(const ErrorFile&) = delete;
  ErrorFile& operator=(const ErrorFile&) = delete;
  ~ErrorFile() {
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }
  const std::string& path() const { return path_; }

  // Whether the stage wrote anything, and its first non-empty line, cut at
  // 400 characters.
  void readInto(StageOutcome& outcome) const {
    std::FILE* in = std::fopen(path_.c_str(), "rb");
    if (!in) return;
    constexpr std::size_t kMaxLength = 400;
    std::string& line = outcome.firstErrorLine;
    bool lineComplete = false;
    char buffer[4096];
    std::size_t got;
    while (!lineComplete && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
      outcome.complained = true;
      for (std::size_t i = 0; i < got && !lineComplete; ++i) {
        if (buffer[i] == '\n' || buffer[i] == '\r') {
          lineComplete = !line.empty();
        } else if (line.size() < kMaxLength) {
          line += buffer[i];
        }
      }
    }
    std::fclose(in);
  }

 private:
  std::string path_;
};

std::string systemInterpreterPath() {
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    throw RunFailure("makeMFCC(): cannot find the system folder: " + systemMessage(GetLastError()));
  return std::string(folder, length) + "\\cmd.exe";
}

std::string quoteOrRefuse(const std::string& path) {
  if (auto quoted = quoteForCmd(path)) return *quoted;
  const char* reason = path.find('"') != std::string::npos ? "it contains a double quote"
                                                           : "it ends in a backslash";
  throw RunFailure("makeMFCC(): cannot pass " + path + " to cmd.exe: " + reason);
}

}  // namespace

std::optional<std::string> quoteForCmd(const std::string& path) {
  // Inside double quotes cmd takes blanks, & | < > ( ) ^ as plain characters,
  // and a '"' could not be passed to the program at all. A trailing '\' would
  // escape the closing quote when the program splits its command line.
  if (path.find('"') != std::string::npos || (!path.empty() && path.back() == '\\'))
    return std::nullopt;
  // cmd expands %NAME% even inside quotes. Closing the quote around every
  // '%' makes each name between two '%' begin with '"', which no variable
  // has, so nothing is expanded; the program's runtime joins the pieces.
  // Backslashes before such a closing quote are doubled, as the runtime
  // reads 2n backslashes before a quote as n.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : path) {
    if (c == '%') {
      quoted.append(backslashes, '\\');
      quoted += "\"%\"";
      backslashes = 0;
      continue;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
    quoted += c;
  }
  return quoted + '"';
}

std::string cmdCommandLine(const std::vector<ToolStage>& stages, const std::string& featurePath,
                           const std::vector<std::string>& errorPaths) {
  // /d: no AutoRun command. The extra quotes around the whole chain are the
  // ones that cmd strips after /c, so that those of the paths stay.
  std::string line = "cmd.exe /d /c \"";
  for (std::size_t i = 0; i < stages.size(); ++i) {
    if (i > 0) line += " | ";
    line += quoteOrRefuse(stages[i].path);
    for (const std::string& argument : stages[i].arguments) line += ' ' + quoteOrRefuse(argument);
    line += " 2>" + quoteOrRefuse(errorPaths.at(i));
  }
  return line + " >" + quoteOrRefuse(featurePath) + '"';
}

FeatureFile FeatureFile::create() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = ".\\.tmp.mfcc." + randomSuffix();
    // cmd opens the file again by name for the last stage's output, so no
    // handle is kept. The default security of a new file lets its creator
    // (and the system's administrators) in.
    if (createExclusively(path)) return FeatureFile(std::move(path), -1);
  }
  throw RunFailure("makeMFCC(): cannot create a unique feature file in the current directory");
}

void FeatureFile::remove() {
  handle_ = -1;
  if (!path_.empty()) DeleteFileA(path_.c_str());
  path_.clear();
}

std::vector<StageOutcome> runToolChain(const std::vector<ToolStage>& stages,
                                       const FeatureFile& featureFile) {
  std::vector<ErrorFile> errorFiles;
  std::vector<std::string> errorPaths;
  for (const ToolStage& stage : stages) {
    errorFiles.emplace_back(featureFile.path() + "." + stage.name + ".err");
    errorPaths.push_back(errorFiles.back().path());
  }
  std::string commandLine = cmdCommandLine(stages, featureFile.path(), errorPaths);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // The interpreter is named by its full path in the system folder: by name
  // alone, Windows would first look in our own and the current folder, where
  // a planted cmd.exe would run instead.
  const std::string interpreter = systemInterpreterPath();
  if (!CreateProcessA(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &process))
    throw RunFailure("makeMFCC(): cannot start cmd.exe: " + systemMessage(GetLastError()));
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD interpreterStatus = 0;
  const bool statusKnown = GetExitCodeProcess(process.hProcess, &interpreterStatus) != 0;
  CloseHandle(process.hProcess);

  std::vector<StageOutcome> outcomes(stages.size());
  for (std::size_t i = 0; i < stages.size(); ++i) errorFiles[i].readInto(outcomes[i]);
  // cmd's own status is that of the pipeline's last command.
  if (statusKnown && !outcomes.empty()) outcomes.back().exitStatus = static_cast<int>(interpreterStatus);
  return outcomes;
}

}  // namespace vowelstart
