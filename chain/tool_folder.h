// Where the feature tools are when -d does not say: the installed layout
// first, then the program's own folder, then the current folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vowelstart {

// The folders looked in, in order: <own folder>/../libexec/vowelstart and
// <own folder> (when the program's own path is known), then ".".
std::vector<std::string> toolFolderCandidates(const std::optional<std::string>& ownFolder);

// The first candidate that holds wavdump, frame, window and mfcc; throws
// RunFailure naming the folders tried when none does.
std::string findToolFolder(const std::vector<std::string>& candidates);

// Platform: the folder of the running program, from the system (never from
// argv[0]); nothing when the system cannot say.
std::optional<std::string> ownFolder();

// Platform: whether `folder` holds the tool `name` as a program to run.
bool holdsTool(const std::string& folder, const std::string& name);

}  // namespace vowelstart
