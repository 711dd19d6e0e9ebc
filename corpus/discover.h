// Finding the recordings of a corpus: each recording (WAV, FLAC, NIST SPHERE,
// AIFF, MP3, ... by its extension) with the TextGrid of the same name beside
// it. Every fault is told, none skipped in silence.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vowelstart::corpus {

struct Recording {
  std::string wav;               // the PATH it was found under joined with the path below it
  std::string wavRelative;       // below that PATH, '/'-separated; its name for a WAV PATH
  std::string textgrid;          // the TextGrid it pairs with, or empty
  std::string textgridRelative;  // likewise; where its copy goes under --textgrids DIR
  std::string problem;           // why it has no single TextGrid; empty when it has
};

struct Corpus {
  std::vector<Recording> recordings;  // sorted by wav, each WAV once
  // One line each: TextGrids with no WAV, a WAV or a folder reached again
  // (under another PATH, through a link), folders that could not be read,
  // recordings in a form not read that no row names.
  std::vector<std::string> notes;
};

// Each PATH (UTF-8) is a folder, searched recursively (links to folders
// followed, each folder once) for recordings, or a recording. Extensions are
// matched in any case: a.wav pairs with a.TextGrid, a.FLAC with a.textgrid.
// macOS's AppleDouble files (._a.wav, ._a.TextGrid) are passed over; a named
// pipe, a device or a socket named like a recording or a TextGrid is skipped
// with a note (opening a pipe would wait for a writer).
// A recording with no TextGrid, with several (a.TextGrid and a.textgrid), or
// sharing its TextGrid with another recording (a.wav and a.WAV, a.wav and
// a.flac) gets a problem, which the program reports in its row. So does a
// recording in a form that is not read (a.m4a, a.wma, ...) beside its
// TextGrid, or given as a PATH: the problem says what to convert it with.
// Such a file that no row names (with no TextGrid, or beside a.wav) gets a
// note. Throws CorpusError for a PATH that is neither a folder nor a
// recording.
Corpus discoverCorpus(const std::vector<std::string>& paths);

// The one-line refusal when an output would write over an input, or two
// outputs over each other, also through another spelling of the path (a
// "..", a link, another case on a file system that ignores case); nothing
// when all are distinct. Paths are UTF-8.
std::optional<std::string> findOverwrite(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs);

}  // namespace vowelstart::corpus
