/*
 * Checks how a corpus folder is turned into recordings paired with TextGrids, and how outputs that
 * would overwrite inputs are refused. Most tests build a small tree in a scratch folder, run
 * discoverCorpus() on it and compare two results: the recordings, each with its TextGrid or a
 * problem, and the notes about what was passed over. The overwrite tests use a tree of their own,
 * with links in it, and compare only the refusal's text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corpus/discover.h"
#include "corpus/error.h"
#include "files.h"

namespace vowelstart::corpus {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;
using test_support::writeFile;
using ::testing::ElementsAre;

// A recording as the test sees it: paths below the corpus folder.
struct Found {
  std::string wav;
  std::string textgrid;
  // Empty when the recording can be measured. In the cases below a recording with a problem has an
  // empty textgrid, even where candidates lie beside it.
  std::string problem;
  bool operator==(const Found&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, where it
// would otherwise print the raw bytes of the struct.
void PrintTo(const Found& found, std::ostream* out) {
  *out << "{" << found.wav << ", " << found.textgrid << ", " << found.problem << "}";
}

class DiscoveryTest : public ::testing::Test {
 protected:
  // Each file holds its own path as text, neither audio nor a grid, so the pairings expected below
  // have to come from names and not from content.
  void make(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
      const fs::path path = root() / file;
      fs::create_directories(path.parent_path());
      writeFile(path, file);
    }
  }
  // A folder inside the scratch folder, which exists only once make() has put a file in it.
  fs::path root() const { return dir_.path() / "corpus"; }
  // Works on the text of the paths alone: links are not followed, so a recording reached through
  // one would show the link's name.
  std::string below(const std::string& path) const {
    return path.empty() ? "" : fs::path(path).lexically_relative(root()).generic_string();
  }
  // Reduces the corpus to what the tests compare and keeps its order, so that ElementsAre also
  // checks the sorting. It suits only recordings found by searching root(): one given by file name
  // has a relative path that does not start there.
  std::vector<Found> found(const Corpus& corpus) const {
    std::vector<Found> all;
    for (const Recording& r : corpus.recordings) {
      EXPECT_EQ(r.wavRelative, below(r.wav));
      EXPECT_EQ(r.textgridRelative, below(r.textgrid));
      all.push_back({r.wavRelative, r.textgridRelative, r.problem});
    }
    return all;
  }

  ScratchDir dir_;
};

// The tree needs a file system that tells upper from lower case, as d.TextGrid and d.textgrid, or
// e.wav and e.WAV, must be separate files.
TEST_F(DiscoveryTest, PairsEveryWavAndReportsEveryFault) {
  make({"a.wav",
        "a.TextGrid",
        "b.WAV",
        "b.textgrid",
        "c.wav",
        "d.wav",
        "d.TextGrid",
        "d.textgrid",
        "e.wav",
        "e.WAV",
        "e.TextGrid",
        "f.TextGrid",
        "notes.txt",
        "spk 1/\xc3\xbc x.wav",
        "spk 1/\xc3\xbc x.TextGrid",
        "spk 1/deep/g.Wav",
        "spk 1/deep/g.TEXTGRID",
        "h.FLAC",
        "h.TextGrid",
        "i.sph",
        "i.TextGrid",
        "j.wv1",
        "j.aif",
        "j.TextGrid",
        "k.opus",
        "k.TextGrid",
        "m.MP3",
        "m.TextGrid"});
  const Corpus corpus = discoverCorpus({root().string()});
  // The order is by bytes: e.WAV comes before e.wav, and "deep" before the name that starts with a
  // non-ASCII letter. An ambiguous pairing gives each recording involved a row with a problem
  // instead of picking one, so j.aif and j.wv1 both appear without a TextGrid.
  EXPECT_THAT(
      found(corpus),
      ElementsAre(
          Found{"a.wav", "a.TextGrid", ""}, Found{"b.WAV", "b.textgrid", ""},
          Found{"c.wav", "", "no TextGrid beside it (c.TextGrid)"},
          Found{"d.wav", "", "several TextGrids pair with d.wav: d.TextGrid d.textgrid; keep one"},
          Found{"e.WAV", "",
                "e.TextGrid pairs with several recordings: e.WAV e.wav; rename all but one"},
          Found{"e.wav", "",
                "e.TextGrid pairs with several recordings: e.WAV e.wav; rename all but one"},
          Found{"h.FLAC", "h.TextGrid", ""}, Found{"i.sph", "i.TextGrid", ""},
          Found{"j.aif", "",
                "j.TextGrid pairs with several recordings: j.aif j.wv1; rename all but one"},
          Found{"j.wv1", "",
                "j.TextGrid pairs with several recordings: j.aif j.wv1; rename all but one"},
          Found{"k.opus", "k.TextGrid", ""}, Found{"m.MP3", "m.TextGrid", ""},
          Found{"spk 1/deep/g.Wav", "spk 1/deep/g.TEXTGRID", ""},
          Found{"spk 1/\xc3\xbc x.wav", "spk 1/\xc3\xbc x.TextGrid", ""}));
  // Only the TextGrid without a recording earns a note; notes.txt is passed over without one.
  EXPECT_THAT(corpus.notes, ElementsAre((root() / "f.TextGrid").string() +
                                        ": no recording of the same name beside it; not measured"));
}

// Recordings in forms that are not read: a row where one was meant to be
// measured (beside its TextGrid, or named), a note where no row names it.
struct UnreadCase {
  const char* name;
  std::vector<std::string> files;
  std::string given;  // below the corpus folder; empty: the folder itself
  std::vector<Found> found;
  std::vector<std::string> notes;  // with {} for the corpus folder
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class UnreadFormTest : public DiscoveryTest, public ::testing::WithParamInterface<UnreadCase> {};

// Ends the problem of each row for an unread form; the notes are worded differently, as there is
// nothing to convert for a row.
const std::string kConvert =
    ", a form not read: convert it to WAV or FLAC first, for example with ffmpeg";

TEST_P(UnreadFormTest, IsNeverPassedOverInSilence) {
  make(GetParam().files);
  const std::string given = (root() / GetParam().given).string();
  // Joining an empty name to root() would leave a slash at the end of the path, so the folder
  // itself is passed without the join.
  const Corpus corpus = discoverCorpus({GetParam().given.empty() ? root().string() : given});
  EXPECT_EQ(found(corpus), GetParam().found);
  std::vector<std::string> notes;
  for (std::string note : GetParam().notes) {
    // Each note must hold {}: if it did not, find() would return npos and replace() would throw.
    note.replace(note.find("{}"), 2, root().string());
    notes.push_back(note);
  }
  EXPECT_EQ(corpus.notes, notes);
}

// With two unread files beside one TextGrid, both rows ask for conversion and neither complains of
// an ambiguous pairing. A readable a.wav takes the TextGrid, which leaves a.mp4 with a note only.
// In a.opus.m4a the last extension decides, and being named earns it a row even without a
// TextGrid.
INSTANTIATE_TEST_SUITE_P(
    Forms, UnreadFormTest,
    ::testing::Values(
        UnreadCase{"BesideItsTextGrid",
                   {"podcast.m4a", "podcast.TextGrid", "b/talk.WMA", "b/talk.textgrid"},
                   "",
                   {{"b/talk.WMA", "", "a Windows Media file (.wma)" + kConvert},
                    {"podcast.m4a", "", "an MPEG-4 audio file (.m4a)" + kConvert}},
                   {}},
        UnreadCase{"SeveralBesideOneTextGrid",
                   {"a.webm", "a.aac", "a.TextGrid"},
                   "",
                   {{"a.aac", "", "an AAC file (.aac)" + kConvert},
                    {"a.webm", "", "a WebM file (.webm)" + kConvert}},
                   {}},
        UnreadCase{
            "BesideARecordingThatIsRead",
            {"a.mp4", "a.wav", "a.TextGrid"},
            "",
            {{"a.wav", "a.TextGrid", ""}},
            {"{}/a.mp4: an MPEG-4 file (.mp4), a form not read; a.wav beside it is measured"}},
        UnreadCase{"WithoutATextGrid",
                   {"video.mov", "a.wav", "a.TextGrid", "notes.txt"},
                   "",
                   {{"a.wav", "a.TextGrid", ""}},
                   {"{}/video.mov: a QuickTime file (.mov), a form not read; no TextGrid beside "
                    "it either; not measured"}},
        UnreadCase{"GivenByName",
                   {"a.opus.m4a"},
                   "a.opus.m4a",
                   {{"a.opus.m4a", "", "an MPEG-4 audio file (.m4a)" + kConvert}},
                   {}}),
    [](const ::testing::TestParamInfo<UnreadCase>& info) { return info.param.name; });

TEST_F(DiscoveryTest, AWavGivenTwiceIsMeasuredOnceAndLinkedFoldersOnce) {
  make({"s/a.wav", "s/a.TextGrid"});
  // The link leads back to the folder that holds it, so a search that followed it without
  // remembering visited folders would go round in circles.
  fs::create_directory_symlink(root(), root() / "s" / "loop");
  const std::string file = (root() / "s" / "a.wav").string();
  // The file comes before the folder on purpose: the first mention wins, so the relative path is
  // a.wav and not s/a.wav, and the later find becomes the note.
  const Corpus corpus = discoverCorpus({file, root().string()});
  ASSERT_EQ(corpus.recordings.size(), 1u);
  EXPECT_EQ(corpus.recordings[0].wav, file);
  EXPECT_EQ(corpus.recordings[0].wavRelative, "a.wav");
  EXPECT_EQ(corpus.recordings[0].textgridRelative, "a.TextGrid");
  EXPECT_THAT(
      corpus.notes,
      ElementsAre((root() / "s/a.wav").string() + ": the same file as " + file + "; measured once",
                  (root() / "s/loop").string() +
                      ": a folder searched already (through a link, or given twice); "
                      "not searched again"));
}

// macOS's AppleDouble files are not inputs; a named pipe or a device named
// like one is skipped with a note, never opened (a pipe would hang the run).
TEST_F(DiscoveryTest, PassesOverAppleDoubleFilesAndSkipsWhatIsNotAFile) {
  make({"a.wav", "a.TextGrid", "c.wav", "sub/e.wav", "sub/e.TextGrid"});
  // The length is given because the bytes begin with a zero; built from the bare literal, the
  // string would end there and be empty.
  writeFile(root() / "._a.wav", std::string("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X", 16));
  writeFile(root() / "._a.TextGrid", std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8));
  writeFile(root() / "sub" / "._e.flac", "metadata");
  // Asserted, not merely expected, because the results below mean nothing if the pipes could not
  // be made.
  ASSERT_EQ(mkfifo((root() / "b.wav").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((root() / "c.TextGrid").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", root() / "d.flac");
  const Corpus corpus = discoverCorpus({root().string()});
  // The only TextGrid beside c.wav is a pipe, so c.wav is reported as if it had none. The "._"
  // files show up neither here nor among the notes.
  EXPECT_THAT(found(corpus), ElementsAre(Found{"a.wav", "a.TextGrid", ""},
                                         Found{"c.wav", "", "no TextGrid beside it (c.TextGrid)"},
                                         Found{"sub/e.wav", "sub/e.TextGrid", ""}));
  const std::string skipped = ", not a file that can be read; skipped";
  EXPECT_THAT(corpus.notes,
              ElementsAre((root() / "b.wav").string() + ": a named pipe" + skipped,
                          (root() / "c.TextGrid").string() + ": a named pipe" + skipped,
                          (root() / "d.flac").string() + ": a device" + skipped));

  // Given by name: a pipe is skipped alike, and a recording's TextGrid that
  // is one is not taken.
  const Corpus named = discoverCorpus(
      {(root() / "b.wav").string(), (root() / "c.wav").string(), (root() / "a.wav").string()});
  // The recordings come back sorted, not in the order given: a.wav is first although it was named
  // last.
  ASSERT_EQ(named.recordings.size(), 2u);
  EXPECT_EQ(named.recordings[0].textgridRelative, "a.TextGrid");
  EXPECT_EQ(named.recordings[1].problem, "no TextGrid beside it (c.TextGrid)");
  EXPECT_THAT(named.notes,
              ElementsAre((root() / "b.wav").string() + ": a named pipe" + skipped,
                          (root() / "c.TextGrid").string() + ": a named pipe" + skipped));
}

TEST_F(DiscoveryTest, APathThatIsNeitherFolderNorWavIsRefused) {
  make({"a.TextGrid"});
  const std::string textgrid = (root() / "a.TextGrid").string();
  const std::string missing = (root() / "none").string();
  // The inner handler checks the message, then throws again so that EXPECT_THROW still sees the
  // exception and its type. If nothing is thrown, the handler is skipped and EXPECT_THROW fails.
  EXPECT_THROW(
      {
        try {
          discoverCorpus({textgrid});
        } catch (const CorpusError& error) {
          EXPECT_EQ(error.what(), textgrid + ": not a folder nor a recording");
          throw;
        }
      },
      CorpusError);
  EXPECT_THROW(
      {
        try {
          discoverCorpus({missing});
        } catch (const CorpusError& error) {
          EXPECT_EQ(error.what(), missing + ": no such file or folder");
          throw;
        }
      },
      CorpusError);
}

struct OverwriteCase {
  const char* name;
  std::vector<std::string> outputs;  // below the scratch folder
  std::string message;               // with {} for the scratch folder; empty: none
};

class OverwriteTest : public ::testing::TestWithParam<OverwriteCase> {};

// The same input can be reached under several paths here, through a folder link and a hard link,
// so comparing path texts would not be enough.
TEST_P(OverwriteTest, RefusesAnOutputThatIsAnInput) {
  ScratchDir dir;
  const fs::path d = dir.path();
  fs::create_directories(d / "corpus" / "spk");
  fs::create_directories(d / "out");
  writeFile(d / "corpus" / "spk" / "a.wav", "RIFF");
  writeFile(d / "corpus" / "spk" / "a.TextGrid", "grid");
  fs::create_directory_symlink(d / "corpus", d / "link");
  // A second name for the same file in another folder: no resolving of links or dots leads from
  // one path to the other, only the identity of the file does.
  fs::create_hard_link(d / "corpus" / "spk" / "a.TextGrid", d / "out" / "hard.TextGrid");
  const std::vector<std::string> inputs = {(d / "corpus/spk/a.wav").string(),
                                           (d / "corpus/spk/a.TextGrid").string()};
  std::vector<std::string> outputs;
  for (const std::string& output : GetParam().outputs) outputs.push_back((d / output).string());
  const auto refusal = findOverwrite(inputs, outputs);
  std::string expected = GetParam().message;
  // Fills in each {}, as a message can name two paths.
  for (std::size_t pos; (pos = expected.find("{}")) != std::string::npos;) {
    expected.replace(pos, 2, d.string());
  }
  // No refusal counts as the empty message, which is how the Distinct case says that its outputs
  // are allowed.
  EXPECT_EQ(refusal.value_or(""), expected);
}

// In CopyIntoTheCorpus the first output is harmless, so the search has to go on to the second. In
// TwoOutputsOneFile neither output exists yet, so the clash must show in the paths themselves once
// "./" is dropped; the message names the later output first.
INSTANTIATE_TEST_SUITE_P(
    Outputs, OverwriteTest,
    ::testing::Values(
        OverwriteCase{"Distinct", {"out/table.csv", "out/spk/a.TextGrid"}, ""},
        OverwriteCase{"CopyIntoTheCorpus",
                      {"out/table.csv", "corpus/spk/a.TextGrid"},
                      "{}/corpus/spk/a.TextGrid would write over the input "
                      "{}/corpus/spk/a.TextGrid"},
        OverwriteCase{"DotDot",
                      {"out/../corpus/spk/a.wav"},
                      "{}/out/../corpus/spk/a.wav would write over the input {}/corpus/spk/a.wav"},
        OverwriteCase{"ThroughALink",
                      {"link/spk/a.TextGrid"},
                      "{}/link/spk/a.TextGrid would write over the input "
                      "{}/corpus/spk/a.TextGrid"},
        OverwriteCase{"HardLink",
                      {"out/hard.TextGrid"},
                      "{}/out/hard.TextGrid would write over the input {}/corpus/spk/a.TextGrid"},
        OverwriteCase{"TwoOutputsOneFile",
                      {"out/x.TextGrid", "out/./x.TextGrid"},
                      "{}/out/./x.TextGrid and {}/out/x.TextGrid would be the same output file"}),
    [](const ::testing::TestParamInfo<OverwriteCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vowelstart::corpus
