// Windows: the chain runs as one command line of cmd.exe. Building that line
// is plain text work, kept apart from starting it so that the quoting can be
// tested alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chain/tool_chain.h"

namespace vowelstart {

// path in double quotes for cmd.exe, every "%" written as "%" outside the
// quotes, so that it reaches its program character for character; or
// nothing when no quoting can pass it (it holds a '"' or a control
// character, or ends in '\').
std::optional<std::string> quoteForCmd(const std::string& path);

// cmd.exe /d /c ""tool" args 2>"err" | ... | "tool" args 2>"err" >"featurePath""
// with errorPaths[i] receiving stage i's standard error. Throws RunFailure
// naming the first path that cannot be passed.
std::string cmdCommandLine(const std::vector<ToolStage>& stages, const std::string& featurePath,
                           const std::vector<std::string>& errorPaths);

}  // namespace vowelstart
