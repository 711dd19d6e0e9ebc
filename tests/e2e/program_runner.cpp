#include "program_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace e2e {
namespace fs = std::filesystem;
namespace {

std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

fs::path scratchRoot() {
  return fs::path(setting("VOWELSTART_SCRATCH", fs::temp_directory_path().c_str()));
}

}  // namespace

bool targetIsWindows() { return setting("VOWELSTART_EXE_SUFFIX", "") == ".exe"; }

std::string lines(std::string_view text) {
  if (setting("VOWELSTART_LINE_END", "lf") != "crlf") return std::string(text);
  std::string converted;
  for (const char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

ScratchDir::ScratchDir() : vowelstart::testing::ScratchDir(scratchRoot()) {}

ProgramRun runProgram(const std::vector<std::string>& args, const fs::path& workDir) {
  // The captures live beside workDir, so that workDir holds only what the
  // run itself left there.
  static std::atomic<int> runCount{0};
  const fs::path captureBase =
      workDir.parent_path() /
      (workDir.filename().string() + ".run" + std::to_string(runCount.fetch_add(1)));
  const std::string outPath = captureBase.string() + ".out";
  const std::string errPath = captureBase.string() + ".err";

  std::vector<std::string> command;
  if (const std::string emulator = setting("VOWELSTART_EMULATOR", ""); !emulator.empty())
    command.push_back(emulator);
  command.push_back(setting("VOWELSTART_PROGRAM", VOWELSTART_PROGRAM_DEFAULT));
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + command.front());

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

void makeToolDir(const fs::path& toolDir, const std::vector<std::string>& behaviours) {
  static const char* const kNames[] = {"wavdump", "frame", "window", "mfcc"};
  const std::string suffix = setting("VOWELSTART_EXE_SUFFIX", "");
  const fs::path fixtures = setting("VOWELSTART_FIXTURES", VOWELSTART_FIXTURES_DEFAULT);
  fs::create_directories(toolDir);
  for (std::size_t i = 0; i < 4; ++i) {
    fs::copy_file(fixtures / ("fixture_" + behaviours.at(i) + suffix),
                  toolDir / (std::string(kNames[i]) + suffix), fs::copy_options::overwrite_existing);
  }
}

void writeFloats(const fs::path& path, const std::vector<float>& values) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
}


std::vector<std::string> leftoverFeatureFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".tmp.mfcc", 0) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace e2e
