// Windows: the four stages run as one pipeline of cmd.exe, started hidden in
// a job object and waited for. cmd.exe parses the line, so every path is
// quoted by cmd's rules (cmd_line_windows.h), and each stage's standard
// error goes to a file of its own beside the feature file: cmd ends with the
// status of the pipeline's last command only, so what the earlier stages
// wrote there is all that shows their failure.
#include <windows.h>

#include <bcrypt.h>  // needs windows.h first

#include <cstdio>
#include <utility>

#include "chain/chain_platform.h"
#include "chain/cmd_line_windows.h"
#include "common/run_failure.h"

namespace vowelstart {

const char kToolPathSeparator[] = "\\";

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

// Closes a handle of ours when it goes.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  OwnedHandle& operator=(OwnedHandle&&) = delete;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

std::string randomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kLetters = sizeof kAlphabet - 1;
  std::string suffix;
  while (suffix.size() < 12) {
    unsigned char bytes[32];
    const NTSTATUS status =
        BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0)
      throw makeMFCCFailure("no random numbers for the feature file's name (status " +
                            std::to_string(status) + ")");
    for (const unsigned char byte : bytes) {
      // Only whole rounds of the alphabet, so every letter is equally likely.
      if (byte < 256 / kLetters * kLetters && suffix.size() < 12)
        suffix += kAlphabet[byte % kLetters];
    }
  }
  return suffix;
}

// A new, empty file that no one else made; false when the name is taken.
bool createExclusively(const std::string& path) {
  const OwnedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() != INVALID_HANDLE_VALUE) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
  throw makeMFCCFailure("cannot create " + path + ": " + systemMessage(error));
}

std::string temporaryFolder() {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH)
    throw makeMFCCFailure("cannot find the temporary folder: " +
                          (length == 0 ? systemMessage(GetLastError()) : "its path is too long"));
  return std::string(folder, length);  // ends in a backslash
}

// One stage's error file, removed when the object goes.
class ErrorFile {
 public:
  explicit ErrorFile(std::string path) : path_(std::move(path)) {
    if (!createExclusively(path_)) throw makeMFCCFailure(path_ + " exists already");
  }
  ErrorFile(ErrorFile&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}
  ErrorFile& operator=(ErrorFile&&) = delete;
  ErrorFile(const ErrorFile&) = delete;
  ErrorFile& operator=(const ErrorFile&) = delete;
  ~ErrorFile() {
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }
  const std::string& path() const { return path_; }

  // What the stage wrote: its first line, and whether there was anything.
  void readInto(StageEnd& end) const {
    std::FILE* in = std::fopen(path_.c_str(), "rb");
    if (!in) return;
    ErrorLineCollector collector;
    char buffer[4096];
    std::size_t got;
    while (!collector.lineComplete() && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
      collector.add(buffer, got);
    std::fclose(in);
    end.firstErrorLine = collector.line();
    end.complained = collector.wroteAnything();
  }

 private:
  std::string path_;
};

std::string systemInterpreterPath() {
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    throw makeMFCCFailure("cannot find the system folder: " + systemMessage(GetLastError()));
  return std::string(folder, length) + "\\cmd.exe";
}

// A job object that ends every process in it when its last handle closes:
// when the chain is done, or when the program ends in any way, even by
// TerminateProcess. Null where none can be made; the chain then runs
// without that guarantee.
OwnedHandle makeKillOnCloseJob() {
  OwnedHandle job(CreateJobObjectA(nullptr, nullptr));
  if (!job.get()) return OwnedHandle();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits))
    return OwnedHandle();
  return job;
}

}  // namespace

std::shared_ptr<const float> mapFeatureFile(std::FILE*, std::size_t) { return nullptr; }

FeatureFile createFeatureFile() {
  const std::string folder = temporaryFolder();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + "vowelstart-" + randomSuffix() + ".mfcc";
    // cmd opens the file again by name for the last stage's output, and it
    // is read back by name, so no handle is kept. The default security of a
    // new file lets its creator (and the system's administrators) in.
    if (createExclusively(path)) {
      std::string description = path;
      return FeatureFile(nullptr, std::move(path), std::move(description));
    }
  }
  throw makeMFCCFailure("cannot create a unique feature file in " + folder);
}

std::vector<StageEnd> runStages(const std::vector<ToolStage>& stages, FeatureFile& featureFile,
                                const TerminationWatch*) {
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
  const OwnedHandle job = makeKillOnCloseJob();
  // Suspended until it is in the job, so that no tool starts outside it.
  if (!CreateProcessA(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &process))
    throw makeMFCCFailure("cannot start cmd.exe: " + systemMessage(GetLastError()));
  const OwnedHandle interpreterProcess(process.hProcess);
  {
    const OwnedHandle thread(process.hThread);
    if (job.get()) AssignProcessToJobObject(job.get(), interpreterProcess.get());
    ResumeThread(thread.get());
  }
  WaitForSingleObject(interpreterProcess.get(), INFINITE);
  DWORD interpreterStatus = 0;
  const bool statusKnown = GetExitCodeProcess(interpreterProcess.get(), &interpreterStatus) != 0;

  std::vector<StageEnd> ends(stages.size());
  for (std::size_t i = 0; i < stages.size(); ++i) errorFiles[i].readInto(ends[i]);
  // cmd's own status is that of the pipeline's last command.
  if (statusKnown && !ends.empty()) ends.back().exitStatus = static_cast<int>(interpreterStatus);
  return ends;
}

}  // namespace vowelstart
