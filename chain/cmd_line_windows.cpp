#include "chain/cmd_line_windows.h"

#include "chain/tool_chain.h"

namespace vowelstart {
namespace {

bool hasControlCharacter(const std::string& path) {
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

std::string quoteOrRefuse(const std::string& path) {
  if (auto quoted = quoteForCmd(path)) return *quoted;
  const char* reason = path.find('"') != std::string::npos ? "it contains a double quote"
                       : hasControlCharacter(path)         ? "it contains a control character"
                                                           : "it ends in a backslash";
  throw makeMFCCFailure("cannot pass " + path + " to cmd.exe: " + reason);
}

}  // namespace

std::optional<std::string> quoteForCmd(const std::string& path) {
  // Inside double quotes cmd takes blanks, & | < > ( ) ^ as plain characters,
  // and a '"' could not be passed to the program at all. A trailing '\' would
  // escape the closing quote when the program splits its command line.
  if (path.find('"') != std::string::npos || (!path.empty() && path.back() == '\\'))
    return std::nullopt;
  // No Windows name holds a line end or another control character, and cmd
  // would take a line end as the end of the command.
  if (hasControlCharacter(path)) return std::nullopt;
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

}  // namespace vowelstart
