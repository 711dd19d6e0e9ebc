// Image mode through the whole program: the picture of the last point's
// search, checked pixel by pixel and read back by an independent PPM reader.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::lines;
using e2e::ProgramRun;

// Runs the program with -g in a scratch directory and examines the plain PPM it prints. The
// ImageRun fixture lays out a tool directory and a feature file with known frames, and image()
// passes the time points and returns the output and status. parsePlainPPM() turns that output into
// an Image for the pixel checks, while expectReadableByNetpbm() gives the same bytes to pamfile.
// Pixels are kept row by row, so (x, y) is at y * width + x.
struct Image {
  int width = 0, height = 0, maxValue = 0;
  std::vector<std::array<int, 3>> pixels;  // top row first
};

// Reading with >> ignores how the numbers are spread over lines. It stops at the first incomplete
// triple, so callers have to compare the number of pixels with the size in the header.
Image parsePlainPPM(const std::string& text) {
  std::istringstream in(text);
  std::string magic;
  Image image;
  in >> magic >> image.width >> image.height >> image.maxValue;
  EXPECT_EQ(magic, "P3");
  std::array<int, 3> pixel;
  while (in >> pixel[0] >> pixel[1] >> pixel[2]) image.pixels.push_back(pixel);
  return image;
}

// netpbm's pamfile must accept the image as the size we expect.
void expectReadableByNetpbm(const fs::path& dir, const std::string& ppm, int width, int height) {
  // Without pamfile the check is skipped on a developer's machine but fails where CI is set, so it
  // cannot drop out there unnoticed. Tests call this helper last, after their own checks.
  if (std::system("command -v pamfile >/dev/null 2>&1") != 0) {
    if (std::getenv("CI")) FAIL() << "pamfile (netpbm) is not installed";
    GTEST_SKIP() << "pamfile (netpbm) is not installed";
  }
  const fs::path image = dir / "image.ppm";
  const fs::path report = dir / "pamfile.txt";
  std::FILE* out = std::fopen(image.c_str(), "wb");
  std::fwrite(ppm.data(), 1, ppm.size(), out);
  std::fclose(out);
  // Errors go to the same file as the output, so a failed assertion can show what pamfile said.
  const std::string command = "pamfile '" + image.string() + "' >'" + report.string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << e2e::readFile(report);
  EXPECT_NE(e2e::readFile(report).find("PPM plain, " + std::to_string(width) + " by " +
                                       std::to_string(height)),
            std::string::npos)
      << e2e::readFile(report);
}

// 150 frames of 30 coefficients: a loud part, then a quieter one from frame 25.
std::vector<float> recordingFeatures() {
  // Values lie frame after frame, 150 * 30 = 4500 in all. The sine changes with both frame and
  // coefficient, so neighbouring frames differ.
  std::vector<float> values;
  for (int f = 0; f < 150; ++f) {
    for (int k = 0; k < 30; ++k)
      values.push_back(static_cast<float>((f < 25 ? 10.0 : 1.0) * std::sin(0.1 * f + k)));
  }
  return values;
}

class ImageRun : public ::testing::Test {
 protected:
  // The program runs inside work(), which is why the tests can name the tools and the features by
  // relative paths.
  void SetUp() override {
    fs::create_directories(work());
    fs::create_directories(temp());
    e2e::makeToolDir(work() / "tools", {"pass", "pass", "pass", "pass"});
    e2e::writeFloats(work() / "features.bin", recordingFeatures());
  }
  fs::path work() const { return scratch_.path() / "work"; }
  fs::path temp() const { return scratch_.path() / "tmp"; }
  ProgramRun image(std::vector<std::string> points) const {
    std::vector<std::string> args = {"-g", "-d", "tools", "features.bin"};
    args.insert(args.end(), points.begin(), points.end());
    return e2e::runProgram(args, work(), temp());
  }
  e2e::ScratchDir scratch_;
};

// Point 0.1742 s is frame 30: range 1 = frames 0..129, range 2 = frames 20..39.
TEST_F(ImageRun, DefaultSettingsDrawOneMarkPerImageRow) {
  // The wide range reaches 100 frames each way, but 30 - 100 is cut to 0, which leaves 130 columns
  // instead of 200. The narrow range of 10 each way fits whole and gives 20 rows.
  const ProgramRun run = image({"0.1742"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Image picture = parsePlainPPM(run.out);
  ASSERT_EQ(picture.width, 130);
  ASSERT_EQ(picture.height, 20);
  ASSERT_EQ(picture.pixels.size(), 2600u);
  // The last line ending must be the very end of the output. Its length is taken from lines(), as
  // it need not be one character.
  EXPECT_EQ(run.out.rfind(lines("\n")), run.out.size() - lines("\n").size());
  EXPECT_EQ(run.out.substr(0, 2 + lines("\n").size()), lines("P3\n"));
  for (int y = 0; y < 20; ++y) {
    int marks = 0;
    for (int x = 0; x < 130; ++x) {
      // Green carries the distance, while red and blue are 5 on a mark and 0 elsewhere. Pixel x =
      // 23, y = 3 is at 3 * 130 + 23 = 413.
      const auto& [red, green, blue] = picture.pixels[static_cast<std::size_t>(y * 130 + x)];
      EXPECT_EQ(red, blue);
      EXPECT_TRUE(red == 0 || red == 5) << red;
      EXPECT_LE(green, picture.maxValue);
      marks += red == 5;
    }
    EXPECT_EQ(marks, 1) << "image row " << y;
  }
  // The column of frame 20 + y holds its distance to itself, 0, at x = 20 + y.
  for (int y = 0; y < 20; ++y)
    EXPECT_EQ(picture.pixels[static_cast<std::size_t>(y * 130 + 20 + y)][1], 0);
  expectReadableByNetpbm(scratch_.path(), run.out, 130, 20);
}

TEST_F(ImageRun, ShowsTheLastPointAloneAfterLargerBlocks) {
  // Frame 145: range 1 = frames 45..149 (105 wide), range 2 = 135..149 (15 high).
  const ProgramRun alone = image({"0.8418"});
  // The first point's block is 130 by 20, larger than the last one's 105 by 15, so any values left
  // from it would show up as a difference.
  const ProgramRun after = image({"0.1742", "0.5", "0.8418"});
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, alone.out);
  const Image picture = parsePlainPPM(after.out);
  EXPECT_EQ(picture.width, 105);
  EXPECT_EQ(picture.height, 15);
  expectReadableByNetpbm(scratch_.path(), after.out, 105, 15);
}

TEST_F(ImageRun, WithoutPixels) {
  struct Case {
    std::vector<std::string> points;
    std::string out;
  };
  // The last point alone decides the size: 0.1742 has pixels of its own, yet frame 160 follows it.
  // Its wide range, 60 to 149, gives 90 columns, while its narrow range starts at 150, past the
  // last frame, and gives no rows. Negative extents are written as 0.
  for (const Case& c : {
           Case{{}, "P3\n0 0\n0\n"},                     // no time point
           Case{{"5.0"}, "P3\n0 0\n0\n"},                // far past the end: negative extents
           Case{{"0.1742", "0.9290"}, "P3\n90 0\n0\n"},  // frame 160: 90 wide, 0 high
       }) {
    const ProgramRun run = image(c.points);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, lines(c.out)) << c.points.size();
  }
}

TEST_F(ImageRun, AFailedRunWritesOnlyTheFailureForm) {
  const ProgramRun run =
      e2e::runProgram({"-g", "-d", "tools", "missing.wav", "0.1742"}, work(), temp());
  EXPECT_EQ(run.status, 1);
  // The output is exactly these two characters, with no line ending and no image header before
  // them.
  EXPECT_EQ(run.out, "-1");
}

}  // namespace
