// Files written completely or not at all.
#pragma once

#include <string>
#include <string_view>

namespace vowelstart::corpus {

// Writes `bytes` to `path` (UTF-8) under a temporary name in the same folder,
// then renames it to `path` (to the file a symbolic link there names),
// replacing any regular file there; anything else (a named pipe, a device,
// a folder) is refused: a reader sees the old
// file or the whole new one, never part of it. Every write, the close and
// the rename are checked; on a failure the temporary file is removed and a
// CorpusError names `path` and the reason. The folder must exist. The
// temporary file exists only during the call; a caller that may be stopped
// by a signal holds the signal back around it, so that none is left behind.
void writeFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace vowelstart::corpus
