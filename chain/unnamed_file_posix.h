// POSIX: files that have no name, so that nothing is left behind and nobody
// can swap them, however the program ends.
#pragma once

#include <string>

namespace vowelstart {

// A new file in `folder`, open for reading and writing, close-on-exec and
// readable by its owner only, that has no name: O_TMPFILE where the file
// system has it, else createUnlinkedFile. -1 with errno on failure.
int createUnnamedFile(const std::string& folder);

// The same by the portable way: a new file under a random name, removed at
// once. The termination signals wait while the name exists.
int createUnlinkedFile(const std::string& folder);

}  // namespace vowelstart
