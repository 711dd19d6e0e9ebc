// The corpus files on Windows: names in any script through UTF-8 paths, a
// UTF-16 TextGrid with CRLF line ends as Praat writes it there, a whole-file
// write that replaces the file before it, and an output refused when it is
// an input spelled in another case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "corpus/discover.h"
#include "corpus/error.h"
#include "corpus/file_write.h"
#include "corpus/text.h"
#include "corpus/textgrid.h"

namespace vowelstart::corpus {
namespace {

namespace fs = std::filesystem;

class WindowsCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device entropy;
    root_ = fs::temp_directory_path() / ("vowelstart-corpus-" + std::to_string(entropy()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // A path below the scratch folder, from UTF-8.
  std::string at(const std::string& below) const {
    return utf8FromPath(root_ / pathFromUtf8(below));
  }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream out(pathFromUtf8(path), std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.flush()) << path;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path root_;
};

// "ɑː" in UTF-16 big-endian, as the label of a one-interval grid.
std::string utf16TextGrid() {
  const std::string text =
      "File type = \"ooTextFile\"\r\nObject class = \"TextGrid\"\r\n\r\nxmin = 0 \r\nxmax = 1 "
      "\r\ntiers? <exists> \r\nsize = 1 \r\nitem []: \r\n    item [1]:\r\n        class = "
      "\"IntervalTier\" \r\n        name = \"phones\" \r\n        xmin = 0 \r\n        xmax = 1 "
      "\r\n        intervals: size = 1 \r\n        intervals [1]:\r\n            xmin = 0 \r\n"
      "            xmax = 1 \r\n            text = \"@\" \r\n";
  std::string bytes = "\xfe\xff";
  for (const char c : text) {
    if (c == '@') {
      bytes += std::string("\x02\x51\x02\xd0", 4);
    } else {
      bytes += '\0';
      bytes += c;
    }
  }
  return bytes;
}

TEST_F(WindowsCorpusTest, FindsReadsAndWritesFilesNamedInAnyScript) {
  const std::string folder =
      "\xd0\xba\xd0\xbe\xd1\x80\xd0\xbf\xd1\x83\xd1\x81 \xc3\xbc";  // корпус ü
  fs::create_directories(pathFromUtf8(at(folder)));
  write(at(folder + "/\xc9\x91 x.wav"), "RIFF");
  write(at(folder + "/\xc9\x91 x.TextGrid"), utf16TextGrid());

  const Corpus corpus = discoverCorpus({at("")});
  ASSERT_EQ(corpus.recordings.size(), 1u);
  const Recording& recording = corpus.recordings[0];
  EXPECT_EQ(recording.wavRelative, folder + "/\xc9\x91 x.wav");
  EXPECT_EQ(recording.textgridRelative, folder + "/\xc9\x91 x.TextGrid");
  EXPECT_TRUE(recording.problem.empty()) << recording.problem;

  TextGrid grid = readTextGrid(recording.textgrid);
  ASSERT_EQ(grid.tiers.size(), 1u);
  EXPECT_EQ(grid.tiers[0].intervals.at(0).text, "\xc9\x91\xcb\x90");
  EXPECT_EQ(grid.tiers[0].intervals.at(0).line, 16u);

  addPointTier(grid, {{0.5, "\xc9\x91\xcb\x90"}});
  const std::string copy = at("out \xce\xb1.TextGrid");
  write(copy, "old");
  writeTextGrid(copy, grid);
  EXPECT_EQ(read(copy), formatTextGrid(grid));
  int files = 0;
  for (const auto& entry : fs::directory_iterator(root_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1) << "a temporary file was left";

  // The same file in another case is the same file here.
  const std::string otherCase = at(folder + "/\xc9\x91 X.TEXTGRID");
  EXPECT_EQ(findOverwrite({recording.wav, recording.textgrid}, {otherCase}).value_or(""),
            otherCase + " would write over the input " + recording.textgrid);
}

TEST_F(WindowsCorpusTest, AFailedWriteNamesTheFile) {
  const std::string target = at("taken \xc3\xa9");
  fs::create_directories(pathFromUtf8(target + "/inside"));
  try {
    writeFileAtomically(target, "data");
    FAIL() << "wrote over a folder";
  } catch (const CorpusError& error) {
    EXPECT_EQ(std::string(error.what()).rfind(target + ": cannot write: ", 0), 0u) << error.what();
  }
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_)) ++entries;
  EXPECT_EQ(entries, 1) << "a temporary file was left";
}

}  // namespace
}  // namespace vowelstart::corpus
