/*
 * Finds the running program's folder through the proc file system and tests whether a folder holds
 * a runnable tool.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "chain/tool_folder.h"

namespace vowelstart {

std::optional<std::string> ownFolder() {
  // Linux names the running program's file here, whatever argv[0] says.
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink adds no terminating null, and a result that fills the buffer may be cut short.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return std::nullopt;
  std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  // "/usr/bin/x" becomes "/usr/bin", but "/x" keeps its slash as "/".
  program.erase(slash == 0 ? 1 : slash);
  return program;
}

bool holdsTool(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  struct stat status {};
  // Directories can pass the execute test too, hence the regular file check.
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace vowelstart
