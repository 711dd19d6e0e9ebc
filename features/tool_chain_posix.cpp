// POSIX: the four stages are started directly with posix_spawn, each with its
// own argument vector, so no shell ever parses a path: whatever characters
// the WAV path or the tool folder hold reach the tool unchanged.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "common/run_failure.h"
#include "features/make_mfcc.h"

// Passed to posix_spawn so that the stages get this process's environment. POSIX leaves the
// declaration to the program.
extern char** environ;

namespace vowelstart {
namespace {

// Owns one descriptor; every descriptor we open is close-on-exec, so a stage
// inherits only what its spawn actions hand it as 0, 1 and 2.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  // The source gives up its descriptor before reset looks at this one, so assigning an object to
  // itself closes nothing.
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor read;
  Descriptor write;
};

// The flag is set as the pipe is made, leaving no moment in which a process started by another
// thread could inherit an end. A stray copy of a write end would keep its reader from ever seeing
// the end of the data.
Pipe makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw RunFailure(std::string("makeMFCC(): cannot create a pipe: ") + std::strerror(errno));
  return {Descriptor(fds[0]), Descriptor(fds[1])};
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    // A caller that ignores SIGPIPE must not pass that on: an upstream stage
    // should end quietly when a later one stops reading.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    // A signal mask survives exec, so signals blocked in the calling thread would otherwise stay
    // blocked in the stage.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // Without these flags posix_spawn ignores the signal set and the mask given above.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Keeps the first line a stage writes to stderr and drains the rest, so a
// talkative tool can neither block on a full pipe nor fill our memory.
class ErrorLineCollector {
 public:
  // Output may arrive in pieces of any size; the state carries over between calls.
  void add(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && !complete_; ++i) {
      if (data[i] == '\n' || data[i] == '\r') {
        // Line ends before any text are passed over: "\r\nbad file\r\n" gives "bad file". Text
        // beyond kMaxLength is dropped.
        complete_ = !line_.empty();
      } else if (line_.size() < kMaxLength) {
        line_ += data[i];
      }
    }
  }
  const std::string& line() const { return line_; }

 private:
  static constexpr std::size_t kMaxLength = 400;
  std::string line_;
  bool complete_ = false;
};

// Reads the stages' error pipes together until each has closed. Emptying them one after another
// could stall the chain, with a later stage blocked on its full pipe while the one being read
// waits for it.
void drainErrorPipes(std::vector<Descriptor>& errorReads,
                     std::vector<ErrorLineCollector>& collectors) {
  std::vector<pollfd> watched;
  // Closed pipes are left out of `watched`, so owners[w] gives the stage to which watched[w]
  // belongs.
  std::vector<std::size_t> owners;
  for (;;) {
    watched.clear();
    owners.clear();
    for (std::size_t i = 0; i < errorReads.size(); ++i) {
      if (errorReads[i].get() < 0) continue;
      watched.push_back({errorReads[i].get(), POLLIN, 0});
      owners.push_back(i);
    }
    if (watched.empty()) return;
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t w = 0; w < watched.size(); ++w) {
      // Any event leads to a read, not only POLLIN: a hang-up may come alone, and the read of 0
      // bytes then closes the pipe.
      if (watched[w].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(watched[w].fd, buffer, sizeof buffer);
      if (got > 0) {
        collectors[owners[w]].add(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        errorReads[owners[w]].reset();
      }
    }
  }
}

// An interrupted wait is repeated. A stage that exited sets exitStatus, one that a signal ended
// sets signal.
void waitFor(pid_t pid, StageOutcome& outcome) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return;
  }
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
}

std::string randomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device entropy;
  // The array has 37 elements with its terminating zero, so the last index to pick is 35.
  std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += kAlphabet[pick(entropy)];
  return suffix;
}

}  // namespace

FeatureFile FeatureFile::create() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = "./.tmp.mfcc." + randomSuffix();
    // O_EXCL makes the call fail if the name exists, so no other file is ever overwritten. Only
    // that failure leads to a new name; others end the attempts at once. The file is readable and
    // writable by its owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) return FeatureFile(std::move(path), fd);
    if (errno != EEXIST)
      throw RunFailure(std::string("makeMFCC(): cannot create the feature file in the current "
                                   "directory: ") + std::strerror(errno));
  }
  throw RunFailure("makeMFCC(): cannot create a unique feature file in the current directory");
}

// Both members are reset, so a second call does nothing.
void FeatureFile::remove() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

// Starts the stages from first to last, each reading what the one before it writes, with the last
// writing to the feature file. Then it gathers their error output and finally their exit states.
// Outcomes keep the order of the stages, and those of stages not started keep their defaults.
std::vector<StageOutcome> runToolChain(const std::vector<ToolStage>& stages,
                                       const FeatureFile& featureFile) {
  const std::size_t count = stages.size();
  std::vector<StageOutcome> outcomes(count);
  std::vector<pid_t> pids(count, -1);
  std::vector<Descriptor> errorReads(count);
  std::vector<ErrorLineCollector> collectors(count);

  // The first stage reads from here, so it cannot take input meant for the caller.
  Descriptor nullInput(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (nullInput.get() < 0)
    throw RunFailure(std::string("makeMFCC(): cannot open /dev/null: ") + std::strerror(errno));

  SpawnAttributes attributes;
  Descriptor input = std::move(nullInput);
  for (std::size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    // Both pipes belong to this pass of the loop, so our copies of their write ends close when it
    // ends. If one stayed open, the next stage or the draining below would wait for an end that
    // never comes.
    Pipe data;
    if (!last) data = makePipe();
    Pipe errors = makePipe();
    const int output = last ? static_cast<int>(featureFile.nativeHandle()) : data.write.get();

    SpawnActions actions;
    // The copies made by dup2 do not carry close-on-exec, so 0, 1 and 2 stay open in the stage
    // while the originals close.
    posix_spawn_file_actions_adddup2(actions.get(), input.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), errors.write.get(), STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors we inherited without close-on-exec stay ours too.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
#endif

    // The pointers borrow from `stages`; the null pointer marks the end, as exec requires.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(stages[i].path.c_str()));
    for (const std::string& argument : stages[i].arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, stages[i].path.c_str(), actions.get(), attributes.get(),
                                    argv.data(), environ);
    if (error != 0) {
      // Later stages are not started; the earlier ones see their reader go
      // and end on a broken pipe.
      outcomes[i].startError = std::strerror(error);
      break;
    }
    pids[i] = pid;
    errorReads[i] = std::move(errors.read);
    // This also closes our copy of the read end the stage just received. With the stage as its
    // only reader, the one before it gets a broken pipe when the stage ends early.
    input = std::move(data.read);
  }
  // After a failed start this still holds the read end of the last stage started. Kept open, it
  // could leave that stage blocked on a full pipe, and the draining would not end.
  input.reset();

  // Must come before the waits: a stage blocked on a full error pipe would never exit.
  drainErrorPipes(errorReads, collectors);
  for (std::size_t i = 0; i < count; ++i) {
    // Each started stage is waited for, even after a failed start, so none remains as a zombie.
    if (pids[i] < 0) continue;
    waitFor(pids[i], outcomes[i]);
    outcomes[i].firstErrorLine = collectors[i].line();
  }
  return outcomes;
}

}  // namespace vowelstart
