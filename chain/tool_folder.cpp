/*
 * Lists the folders that may hold the feature tools, in order of preference, and picks the first
 * that holds them all.
 */
#include "chain/tool_folder.h"

#include "chain/chain_platform.h"
#include "common/run_failure.h"

namespace vowelstart {
namespace {

// These must stay the names that buildToolChain gives its stages, or a folder could pass here and
// still lack a tool.
constexpr const char* kToolNames[] = {"wavdump", "frame", "window", "mfcc"};

}  // namespace

std::vector<std::string> toolFolderCandidates(const std::optional<std::string>& ownFolder) {
  std::vector<std::string> candidates;
  if (ownFolder) {
    const std::string separator = kToolPathSeparator;
    candidates.push_back(*ownFolder + separator + ".." + separator + "libexec" + separator +
                         "vowelstart");
    candidates.push_back(*ownFolder);
  }
  candidates.push_back(".");
  return candidates;
}

std::string findToolFolder(const std::vector<std::string>& candidates) {
  for (const std::string& folder : candidates) {
    bool holdsAll = true;
    // One missing tool rules out the folder, so tools from different folders are not mixed.
    for (const char* name : kToolNames) holdsAll = holdsAll && holdsTool(folder, name);
    if (holdsAll) return folder;
  }
  std::string tried;
  // An empty list ends here too, with no folders named.
  for (const std::string& folder : candidates) tried += (tried.empty() ? "" : ", ") + folder;
  throw RunFailure("findToolFolder(): no folder holds wavdump, frame, window and mfcc (tried " +
                   tried + "); give their folder with -d");
}

}  // namespace vowelstart
