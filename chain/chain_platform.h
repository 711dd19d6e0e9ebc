// What each platform supplies to the feature chain, and nothing more: the
// feature file's making and mapping, and the stages' start and wait. Everything else
// (the stage table, the first-line capture, the failure's description, the
// feature file's life) is shared. Implemented once per platform, in
// chain_platform_posix.cpp and chain_platform_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "chain/feature_file.h"
#include "chain/tool_chain.h"
#include "process/termination.h"

namespace vowelstart {

// What goes between toolDir and a tool's name: "/" or "\".
extern const char kToolPathSeparator[];

// Creates the run's private feature file in the system's temporary folder
// (see feature_file.h). Throws a makeMFCCFailure naming the folder and the
// cause.
FeatureFile createFeatureFile();

// The first `bytes` (> 0) bytes of the feature file, open as `file`, mapped
// into memory: a mapping costs a fraction of reading the same bytes into
// memory of our own, whose every page faults in on its first touch. Null
// where the file cannot be mapped (always on Windows); it is then read.
std::shared_ptr<const float> mapFeatureFile(std::FILE* file, std::size_t bytes);

// Starts the stages joined by pipes, the first reading the null device and
// the last writing into featureFile, waits for every one of them, and gives
// back how each ended, with the first line of its standard error. A stage
// after one that could not be started is not started. Throws a
// makeMFCCFailure when the chain cannot be set up at all.
//
// POSIX: a termination signal that `watch` catches (before or while the
// stages run) stops them, waits for them, and throws Interrupted.
// Windows: the stages end whenever the program ends, however it ends.
std::vector<StageEnd> runStages(const std::vector<ToolStage>& stages, FeatureFile& featureFile,
                                const TerminationWatch* watch);

}  // namespace vowelstart
