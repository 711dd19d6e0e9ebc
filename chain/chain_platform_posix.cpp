// POSIX: the four stages are started directly with posix_spawn, each with its
// own argument vector, so no shell ever parses a path: whatever characters
// the WAV path or the tool folder hold reach the tool unchanged. The feature
// file has no name, and a termination signal while the stages run stops them
// before the caller learns of it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "chain/chain_platform.h"
#include "chain/unnamed_file_posix.h"
#include "common/run_failure.h"
#include "process/termination.h"

extern char** environ;

namespace vowelstart {

const char kToolPathSeparator[] = "/";

namespace {

// Owns one descriptor; every descriptor we open is close-on-exec, so a stage
// inherits only what its spawn actions hand it as 0, 1 and 2.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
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

Pipe makePipe(int extraFlags = 0) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | extraFlags) != 0)
    throw makeMFCCFailure(std::string("cannot create a pipe: ") + std::strerror(errno));
  return {Descriptor(fds[0]), Descriptor(fds[1])};
}

// --- Starting the stages ------------------------------------------------------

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

// Each stage starts with every signal at its default action and none
// blocked, whatever the caller left to us: a stage must end quietly on a
// broken pipe, and stop when it is told to.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

struct RunningStage {
  pid_t pid = -1;        // -1: not started, or already waited for
  Descriptor errorRead;  // its stderr; closed at end of file
  ErrorLineCollector errors;
};

// Starts stage i reading `input` and writing `output`; its stderr goes to a
// pipe of ours. Gives back the error text of a failed start.
std::optional<std::string> startStage(const ToolStage& stage, int input, int output,
                                      SpawnAttributes& attributes, RunningStage& running) {
  Pipe errors = makePipe(O_NONBLOCK);
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), errors.write.get(), STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors we inherited without close-on-exec stay ours too.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
#endif

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(stage.path.c_str()));
  for (const std::string& argument : stage.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, stage.path.c_str(), actions.get(), attributes.get(),
                                  argv.data(), environ);
  if (error != 0) return std::string(std::strerror(error));
  running.pid = pid;
  running.errorRead = std::move(errors.read);
  return std::nullopt;
}

// Reads what has arrived on a stage's stderr pipe; closes it at end of file.
void readErrors(RunningStage& stage) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(stage.errorRead.get(), buffer, sizeof buffer);
    if (got > 0) {
      stage.errors.add(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || errno != EAGAIN) stage.errorRead.reset();
    return;
  }
}

// Learns, without blocking, which stages have ended.
void collectEnded(std::vector<RunningStage>& running, std::vector<StageEnd>& ends) {
  for (std::size_t i = 0; i < running.size(); ++i) {
    if (running[i].pid < 0) continue;
    int status = 0;
    pid_t result;
    do {
      result = ::waitpid(running[i].pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) continue;
    running[i].pid = -1;
    if (result < 0) {
      // Never taken for a success: a stage whose end is unknown failed.
      ends[i].waitError = std::strerror(errno);
    } else if (WIFEXITED(status)) {
      ends[i].exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      ends[i].signal = WTERMSIG(status);
      if (const char* name = ::strsignal(ends[i].signal)) ends[i].signalName = name;
      ends[i].brokenPipe = ends[i].signal == SIGPIPE;
    }
  }
}

bool anyRunning(const std::vector<RunningStage>& running) {
  for (const RunningStage& stage : running) {
    if (stage.pid >= 0) return true;
  }
  return false;
}

// How long a wait may sleep without news. A stage's end shows as the end of
// its stderr pipe; its exit status follows a moment later, and a pipe that a
// stage's own child holds open never ends with the stage: there the wait
// looks again after a while.
constexpr int kEndingStageMs = 1;
constexpr int kQuietStagesMs = 50;

// Sleeps until a stage writes to stderr or ends, or a termination signal
// comes (the watch's descriptor stays readable from then on).
void waitForActivity(std::vector<RunningStage>& running, const TerminationWatch* watch) {
  std::vector<pollfd> watched;
  std::vector<RunningStage*> owners;
  if (watch && watch->descriptor() >= 0) {
    watched.push_back({watch->descriptor(), POLLIN, 0});
    owners.push_back(nullptr);
  }
  bool ending = false;
  for (RunningStage& stage : running) {
    if (stage.pid < 0) continue;
    if (stage.errorRead.get() < 0) {
      ending = true;
      continue;
    }
    watched.push_back({stage.errorRead.get(), POLLIN, 0});
    owners.push_back(&stage);
  }
  if (::poll(watched.data(), watched.size(), ending ? kEndingStageMs : kQuietStagesMs) <= 0)
    return;  // time-out or EINTR: look again
  for (std::size_t w = 0; w < watched.size(); ++w) {
    if (owners[w] && watched[w].revents != 0) readErrors(*owners[w]);
  }
}

int caughtSignal(const TerminationWatch* watch) { return watch ? watch->signal() : 0; }

}  // namespace

FeatureFile createFeatureFile() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  const std::string folder = fromEnvironment && *fromEnvironment ? fromEnvironment : "/tmp";
  Descriptor file(createUnnamedFile(folder));
  if (file.get() < 0)
    throw makeMFCCFailure("cannot create the feature file in " + folder + ": " +
                          std::strerror(errno));
  std::FILE* stream = ::fdopen(file.get(), "rb");
  if (!stream)
    throw makeMFCCFailure("cannot open the feature file in " + folder + ": " +
                          std::strerror(errno));
  file.release();
  return FeatureFile(stream, "", "unnamed feature file in " + folder);
}

std::shared_ptr<const float> mapFeatureFile(std::FILE* file, std::size_t bytes) {
  // Populated at once: one call maps every page, where touching them one by
  // one would fault each in.
  void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, ::fileno(file), 0);
  if (mapped == MAP_FAILED) return nullptr;
  return std::shared_ptr<const float>(
      static_cast<const float*>(mapped),
      [bytes](const float* values) { ::munmap(const_cast<float*>(values), bytes); });
}

std::vector<StageEnd> runStages(const std::vector<ToolStage>& stages, FeatureFile& featureFile,
                                const TerminationWatch* watch) {
  const std::size_t count = stages.size();
  std::vector<StageEnd> ends(count);
  std::vector<RunningStage> running(count);

  Descriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (input.get() < 0)
    throw makeMFCCFailure(std::string("cannot open /dev/null: ") + std::strerror(errno));
  SpawnAttributes attributes;
  for (std::size_t i = 0; i < count && !caughtSignal(watch); ++i) {
    const bool last = i + 1 == count;
    Pipe data;
    if (!last) data = makePipe();
    const int output = last ? ::fileno(featureFile.stream()) : data.write.get();
    if (auto error = startStage(stages[i], input.get(), output, attributes, running[i])) {
      // Later stages are not started; the earlier ones see their reader go
      // and end on a broken pipe.
      ends[i].startError = std::move(error);
      break;
    }
    input = std::move(data.read);
  }
  input.reset();

  bool stopping = false;
  for (;;) {
    if (caughtSignal(watch) && !stopping) {
      // Only the stages we started, and every one of them.
      for (const RunningStage& stage : running) {
        if (stage.pid >= 0) ::kill(stage.pid, SIGKILL);
      }
      stopping = true;
    }
    collectEnded(running, ends);
    if (!anyRunning(running)) break;
    waitForActivity(running, watch);
  }
  // What the stages wrote before they ended is in the pipes still. A pipe
  // that a stage's own child holds open is not waited for.
  for (RunningStage& stage : running) {
    if (stage.errorRead.get() >= 0) readErrors(stage);
  }
  if (const int signal = caughtSignal(watch)) throw Interrupted(signal);

  for (std::size_t i = 0; i < count; ++i) ends[i].firstErrorLine = running[i].errors.line();
  return ends;
}

}  // namespace vowelstart
