/*
 * Turns the given PATHs into a sorted list of recordings, and checks the outputs of a run against
 * its inputs. discoverCorpus sends a folder to Finder::searchFolder and a single file to addFile
 * or addUnread; files are grouped by stem, and add turns a group into recordings that carry either
 * one TextGrid or a problem. One Finder serves all the PATHs, so its records of folders searched
 * and files seen catch repeats across them. findOverwrite stands apart: it compares paths by
 * resolved spelling first, then by file identity.
 */
#include "corpus/discover.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/audio_forms.h"
#include "common/one_line.h"
#include "corpus/error.h"
#include "corpus/text.h"

namespace vowelstart::corpus {
namespace fs = std::filesystem;
namespace {

// Bytes from 128 up are left alone, so UTF-8 text stays valid, and the result does not depend on
// the locale as that of std::tolower does.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The extension comes with its dot and is the last one: "a.b.WAV" gives ".wav". A file named just
// ".wav" has no extension to std::filesystem, so it is no recording here.
std::string extensionOf(const fs::path& path) { return lowerAscii(utf8FromPath(path.extension())); }

// The extensions of the recordings a corpus may hold, in lower case; a
// NIST SPHERE file named .wav (TIMIT's) is read by its content.
bool isRecording(const fs::path& path) {
  static constexpr std::string_view kExtensions[] = {".wav",  ".flac", ".sph",  ".wv1", ".aif",
                                                     ".aiff", ".aifc", ".caf",  ".w64", ".rf64",
                                                     ".ogg",  ".oga",  ".opus", ".mp3", ".au"};
  const std::string extension = extensionOf(path);
  return std::find(std::begin(kExtensions), std::end(kExtensions), extension) !=
         std::end(kExtensions);
}
bool isTextGrid(const fs::path& path) { return extensionOf(path) == ".textgrid"; }

// macOS writes "._a.wav" beside a.wav on disks it does not own: the
// AppleDouble file of its metadata, neither a recording nor a TextGrid.
bool isAppleDouble(const fs::path& path) { return utf8FromPath(path.filename()).starts_with("._"); }

// What a file named like a recording or a TextGrid is when it is not a file
// that can be read to its end: opening a named pipe would wait for a writer.
// Nothing for a regular file, or one that does not exist (a dangling link
// gets its row, saying it cannot be opened).
std::optional<std::string> notAFile(const fs::directory_entry& entry) {
  std::error_code error;
  // This is the status of a link's target, so a link to a pipe is told as a pipe. If the status
  // cannot be had, the file keeps its place and gets no skipped note.
  const fs::file_status status = entry.status(error);
  if (error) return std::nullopt;
  switch (status.type()) {
    case fs::file_type::regular:
    case fs::file_type::not_found:
    case fs::file_type::none:
      return std::nullopt;
    case fs::file_type::fifo:
      return "a named pipe";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    case fs::file_type::socket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

std::string skippedNote(const fs::path& path, const std::string& kind) {
  return escapeControlCharacters(utf8FromPath(path)) + ": " + kind +
         ", not a file that can be read; skipped";
}

// The separator is '/' on every platform: "" and "a.wav" give "a.wav", "s1" and "a.wav" give
// "s1/a.wav".
std::string joinRelative(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// For notes, problems and errors; the paths kept in a Recording stay unescaped, since they must
// still name the files.
std::string shown(const std::string& path) { return escapeControlCharacters(path); }

// The files of one folder with the same stem.
struct Namesakes {
  std::vector<fs::path> wavs;
  std::vector<fs::path> textgrids;
  std::vector<fs::path> unread;  // recordings in a form not read (common/audio_forms.h)
};

// Collects recordings and notes into the Corpus it was given, which must outlive it. The order of
// calls matters where two PATHs reach one file: the spelling found first gets the row, a later one
// gets a note.
class Finder {
 public:
  explicit Finder(Corpus& corpus) : corpus_(corpus) {}

  // `relative` is the folder's path below the PATH given, empty for that PATH itself. The files of
  // this folder are handled before its subfolders. Names are sorted on the way because a directory
  // is listed in no fixed order, and the first path found is the one that counts for a file
  // reached twice.
  void searchFolder(const fs::path& folder, const std::string& relative) {
    std::error_code error;
    const fs::path canonical = fs::canonical(folder, error);
    // The canonical path is the same however the folder is reached, so a link back to a parent
    // ends here instead of recursing without end. If it cannot be resolved, this check is passed
    // over and the folder is still tried.
    if (!error && !visited_.insert(utf8FromPath(canonical)).second) {
      corpus_.notes.push_back(shown(utf8FromPath(folder)) +
                              ": a folder searched already (through a link, or given twice); "
                              "not searched again");
      return;
    }
    std::map<std::string, Namesakes> byStem;
    std::vector<std::pair<fs::path, std::string>> subfolders;
    std::vector<std::string> skipped;  // in the folder's order, which is none
    fs::directory_iterator entries(folder, error);
    // An error stops the listing, not the search: what was found until then is still paired below,
    // and a note tells of the failure.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      const fs::directory_entry& entry = *entries;
      const fs::path& path = entry.path();
      std::error_code typeError;
      // Folders are tested first, so one named "a.wav" is searched and not taken for a recording.
      // A link to a folder counts as a folder.
      if (entry.is_directory(typeError)) {
        subfolders.emplace_back(path, joinRelative(relative, utf8FromPath(path.filename())));
      } else if (isAppleDouble(path)) {
        continue;
      } else if (const auto kind =
                     isRecording(path) || isTextGrid(path) ? notAFile(entry) : std::nullopt) {
        skipped.push_back(skippedNote(path, *kind));
      } else if (isRecording(path)) {
        // Stems must match exactly while extensions need not: a.wav and a.TextGrid meet in one
        // group, A.TextGrid goes into another.
        byStem[utf8FromPath(path.stem())].wavs.push_back(path);
      } else if (isTextGrid(path)) {
        byStem[utf8FromPath(path.stem())].textgrids.push_back(path);
      } else if (unreadAudioForm(utf8FromPath(path.filename()))) {
        byStem[utf8FromPath(path.stem())].unread.push_back(path);
      }
    }
    if (error) {
      corpus_.notes.push_back(shown(utf8FromPath(folder)) +
                              ": cannot read this folder: " + error.message());
    }
    std::sort(skipped.begin(), skipped.end());
    corpus_.notes.insert(corpus_.notes.end(), skipped.begin(), skipped.end());
    for (auto& [stem, namesakes] : byStem) {
      std::sort(namesakes.wavs.begin(), namesakes.wavs.end());
      std::sort(namesakes.textgrids.begin(), namesakes.textgrids.end());
      std::sort(namesakes.unread.begin(), namesakes.unread.end());
      // Comes ahead of the branches below because they may end this turn of the loop. It returns
      // early for the groups whose unread files get rows from the next branch.
      tellUnread(namesakes);
      if (namesakes.wavs.empty() && !namesakes.textgrids.empty() && !namesakes.unread.empty()) {
        // Meant to be measured: each one's row says what to convert it with.
        for (const fs::path& unread : namesakes.unread) addUnread(unread, relative);
        continue;
      }
      // No recording, read or unread, stands beside these TextGrids. A group of unread files alone
      // has no TextGrids to tell of, and tellUnread has noted its files already.
      if (namesakes.wavs.empty()) {
        for (const fs::path& textgrid : namesakes.textgrids) {
          corpus_.notes.push_back(shown(utf8FromPath(textgrid)) +
                                  ": no recording of the same name beside it; not measured");
        }
        continue;
      }
      // The whole group goes along with each recording, so a.wav and a.flac sharing one a.TextGrid
      // get a row each, both with the problem.
      for (const fs::path& wav : namesakes.wavs) {
        add(wav, relative, namesakes);
      }
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const auto& [path, below] : subfolders) searchFolder(path, below);
  }

  // Lists the folder of a recording given by name to find its TextGrid and any rival of the same
  // stem. Rivals shape the problem of this recording but get no row of their own here.
  void addFile(const fs::path& wav) {
    Namesakes namesakes;
    namesakes.wavs.push_back(wav);
    std::error_code error;
    // A bare name such as "a.wav" has an empty parent path, which cannot be listed, so the current
    // folder stands in for it.
    const fs::path folder = wav.parent_path().empty() ? fs::path(".") : wav.parent_path();
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      const fs::path& path = entries->path();
      if (path.stem() != wav.stem() || isAppleDouble(path)) continue;
      if (const auto kind = notAFile(*entries); kind && isTextGrid(path)) {
        corpus_.notes.push_back(skippedNote(wav.parent_path() / path.filename(), *kind));
        continue;
      }
      if (isTextGrid(path) && path.stem() == wav.stem()) {
        // Built on the parent as given, not on the listed path: for "a.wav" this is "a.TextGrid",
        // not "./a.TextGrid".
        namesakes.textgrids.push_back(wav.parent_path() / path.filename());
      } else if (isRecording(path) && path.stem() == wav.stem() &&
                 path.filename() != wav.filename()) {
        // The given file went into the list at the start and is kept out by its name here;
        // otherwise it would count as its own rival.
        namesakes.wavs.push_back(wav.parent_path() / path.filename());
      }
    }
    if (error) {
      corpus_.notes.push_back(shown(utf8FromPath(folder)) +
                              ": cannot read this folder: " + error.message());
    }
    std::sort(namesakes.textgrids.begin(), namesakes.textgrids.end());
    add(wav, "", namesakes);
  }

  // A recording in a form not read, given by name: its row says so.
  void addUnread(const fs::path& path, const std::string& relative) {
    Recording recording;
    recording.wav = utf8FromPath(path);
    recording.wavRelative = joinRelative(relative, utf8FromPath(path.filename()));
    // Callers have matched the name with unreadAudioForm already. The optional is dereferenced
    // unchecked, so a name of another form must not come here.
    recording.problem = *unreadAudioProblem(utf8FromPath(path.filename()));
    if (isNew(path, recording.wav)) corpus_.recordings.push_back(std::move(recording));
  }

 private:
  // Recordings in a form not read that no row will name: beside a recording
  // of the same name that is read, or with no TextGrid.
  void tellUnread(const Namesakes& namesakes) {
    // These files get their rows from addUnread; a note as well would tell of them twice.
    if (namesakes.wavs.empty() && !namesakes.textgrids.empty()) return;
    for (const fs::path& unread : namesakes.unread) {
      std::string note = shown(utf8FromPath(unread)) + ": " +
                         *unreadAudioForm(utf8FromPath(unread.filename())) + ", a form not read; ";
      note += namesakes.wavs.empty()
                  ? "no TextGrid beside it either; not measured"
                  : shown(utf8FromPath(namesakes.wavs[0].filename())) + " beside it is measured";
      corpus_.notes.push_back(std::move(note));
    }
  }

  // False, with a note, when the file was found already under another path.
  bool isNew(const fs::path& wav, const std::string& found) {
    std::error_code error;
    // Links and ".." are resolved, so an existing s1/a.wav and s1/../s1/a.wav share one key. When
    // that fails, the path as found is the key.
    const fs::path canonical = fs::weakly_canonical(wav, error);
    const std::string key = utf8FromPath(error ? wav : canonical);
    // emplace leaves an existing entry alone, so the note names the path found first. Asking also
    // records the file: a second call for the same one returns false.
    if (const auto [first, added] = seen_.emplace(key, found); !added) {
      corpus_.notes.push_back(shown(found) + ": the same file as " + shown(first->second) +
                              "; measured once");
      return false;
    }
    return true;
  }

  void add(const fs::path& wav, const std::string& relative, const Namesakes& namesakes) {
    Recording recording;
    recording.wav = utf8FromPath(wav);
    recording.wavRelative = joinRelative(relative, utf8FromPath(wav.filename()));
    // Comes before the pairing, so that a file reached again adds its note and no second row.
    if (!isNew(wav, recording.wav)) return;
    const std::string name = shown(utf8FromPath(wav.filename()));
    // The first fault that holds gives the problem, in the order no TextGrid, several TextGrids,
    // several recordings. The TextGrid paths are filled in when none holds, so a recording with a
    // problem has them empty.
    if (namesakes.textgrids.empty()) {
      recording.problem =
          "no TextGrid beside it (" + shown(utf8FromPath(wav.stem())) + ".TextGrid)";
    } else if (namesakes.textgrids.size() > 1) {
      recording.problem = "several TextGrids pair with " + name + ":";
      for (const fs::path& textgrid : namesakes.textgrids) {
        recording.problem += ' ';
        recording.problem += shown(utf8FromPath(textgrid.filename()));
      }
      recording.problem += "; keep one";
    } else if (namesakes.wavs.size() > 1) {
      recording.problem = shown(utf8FromPath(namesakes.textgrids[0].filename())) +
                          " pairs with several recordings:";
      for (const fs::path& other : namesakes.wavs) {
        recording.problem += ' ';
        recording.problem += shown(utf8FromPath(other.filename()));
      }
      recording.problem += "; rename all but one";
    } else {
      const fs::path& textgrid = namesakes.textgrids[0];
      recording.textgrid = utf8FromPath(textgrid);
      recording.textgridRelative = joinRelative(relative, utf8FromPath(textgrid.filename()));
    }
    corpus_.recordings.push_back(std::move(recording));
  }

  Corpus& corpus_;
  std::unordered_set<std::string> visited_;
  std::unordered_map<std::string, std::string> seen_;  // canonical path -> as found
};

// A spelling of `path` shared by every other spelling of it: absolute, with
// links and ".." resolved as far as the path exists.
std::string sameFileKey(const std::string& path) {
  std::error_code error;
  fs::path key = fs::weakly_canonical(pathFromUtf8(path), error);
  // The fallback folds ".." as text and does not look at links, so it still gives a key where the
  // path cannot be resolved.
  if (error) key = fs::absolute(pathFromUtf8(path), error).lexically_normal();
  return utf8FromPath(key);
}

}  // namespace

Corpus discoverCorpus(const std::vector<std::string>& paths) {
  Corpus corpus;
  Finder finder(corpus);
  for (const std::string& given : paths) {
    const fs::path path = pathFromUtf8(given);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // The tests run from folder to file, and the last two branches throw: one unusable PATH ends
    // the discovery, and nothing found before it is returned.
    if (fs::is_directory(status)) {
      finder.searchFolder(path, "");
    } else if (const auto kind = notAFile(fs::directory_entry(path, error));
               kind && isRecording(path)) {
      corpus.notes.push_back(skippedNote(path, *kind));
    } else if (fs::exists(status) && isRecording(path)) {
      finder.addFile(path);
    } else if (fs::exists(status) && unreadAudioForm(utf8FromPath(path.filename()))) {
      finder.addUnread(path, "");
    } else if (fs::exists(status)) {
      throw CorpusError(shown(given) + ": not a folder nor a recording");
    } else {
      throw CorpusError(shown(given) + ": no such file or folder");
    }
  }
  // The order of the rows comes from their paths, not from the order of the PATHs. The notes stay
  // in the order they arose.
  std::sort(corpus.recordings.begin(), corpus.recordings.end(),
            [](const Recording& a, const Recording& b) { return a.wav < b.wav; });
  return corpus;
}

std::optional<std::string> findOverwrite(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs) {
  // The maps point into the caller's vectors, so that a message can show a path as it was given
  // and not its resolved key.
  std::unordered_map<std::string, const std::string*> inputKeys;
  for (const std::string& input : inputs) inputKeys.emplace(sameFileKey(input), &input);
  std::unordered_map<std::string, const std::string*> outputKeys;
  // Inputs by size, for the outputs that exist: a file that another
  // spelling reaches (a hard link, another case) has the same size.
  std::optional<std::multimap<std::uintmax_t, const std::string*>> inputsBySize;
  for (const std::string& output : outputs) {
    const std::string key = sameFileKey(output);
    if (const auto input = inputKeys.find(key); input != inputKeys.end()) {
      return shown(output) + " would write over the input " + shown(*input->second);
    }
    // Of two outputs with one key the second is refused, even when neither file exists yet.
    if (const auto [other, added] = outputKeys.emplace(key, &output); !added) {
      return shown(output) + " and " + shown(*other->second) + " would be the same output file";
    }
    std::error_code error;
    const fs::path outputPath = pathFromUtf8(output);
    const std::uintmax_t size = fs::file_size(outputPath, error);
    if (error) continue;  // not an existing file: no input is it
    // The sizes of the inputs are read once, and not before some output turns out to exist; a run
    // whose outputs are all new does without them.
    if (!inputsBySize) {
      inputsBySize.emplace();
      for (const std::string& input : inputs) {
        const std::uintmax_t inputSize = fs::file_size(pathFromUtf8(input), error);
        // An input whose size cannot be read is left out of the map.
        if (!error) inputsBySize->emplace(inputSize, &input);
      }
    }
    // Size narrows the search before the file system is asked: an existing output of 1200 bytes is
    // compared with inputs of 1200 bytes alone. If equivalent fails it returns false, and that
    // candidate is passed over.
    const auto [first, last] = inputsBySize->equal_range(size);
    for (auto candidate = first; candidate != last; ++candidate) {
      if (fs::equivalent(outputPath, pathFromUtf8(*candidate->second), error)) {
        return shown(output) + " would write over the input " + shown(*candidate->second);
      }
    }
  }
  return std::nullopt;
}

}  // namespace vowelstart::corpus
