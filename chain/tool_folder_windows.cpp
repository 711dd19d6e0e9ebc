#include <windows.h>

#include "chain/tool_folder.h"

namespace vowelstart {

std::optional<std::string> ownFolder() {
  char path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return std::nullopt;
  std::string program(path, length);
  const std::size_t separator = program.find_last_of("\\/");
  if (separator == std::string::npos) return std::nullopt;
  // A drive's root keeps its backslash: "C:\", not "C:".
  program.erase(separator == 2 && program[1] == ':' ? 3 : separator);
  return program;
}

bool holdsTool(const std::string& folder, const std::string& name) {
  // cmd.exe finds a tool named without its extension by PATHEXT; ours are
  // .exe files.
  const std::string path = folder + "\\" + name + ".exe";
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace vowelstart
