// Runs a command line as Praat's runSystem does on Windows: COMSPEC /c and
// the line, started by CreateProcess without a console, waited for. The line
// is read from a UTF-8 file, so that a test hands it over byte for byte.
// Usage: run_system LINE_FILE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: run_system LINE_FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!in && !in.eof()) {
    std::fprintf(stderr, "run_system: cannot read %s\n", argv[1]);
    return 2;
  }
  const char* comspec = std::getenv("COMSPEC");
  const std::string whole = std::string(comspec ? comspec : "cmd.exe") + " /c " + line;
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, whole.data(), static_cast<int>(whole.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, whole.data(), static_cast<int>(whole.size()), wide.data(),
                      length);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(stderr, "run_system: CreateProcess failed (%lu)\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("%lu\n", status);
  return 0;
}
