/*
 * Fixes the exact text writePPM puts out and the matrix voteMarks builds from a search result. The
 * parameterized cases send three channel matrices through ppmText, which captures the stream in
 * memory so that the whole image compares as one string. Two further tests cover a stream that
 * refuses the write and the cells in which the votes land.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "image/vote_marks.h"
#include "image/write_ppm.h"

namespace vowelstart {
namespace {

constexpr double kNaN = NAN;

std::string ppmText(const Matrix& red, const Matrix& green, const Matrix& blue, int width,
                    int height) {
  // The stream sets buffer and size only on a flush or close, so fclose comes before the copy. The
  // memory then belongs to this function and is freed once text holds its own copy.
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  EXPECT_TRUE(writePPM(red, green, blue, width, height, out));
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

struct PPMCase {
  const char* name;
  Matrix red, green, blue;  // [x][y]
  int width, height;
  std::string text;
};

class WritePPMTest : public ::testing::TestWithParam<PPMCase> {};

TEST_P(WritePPMTest, WritesThePlainImage) {
  const PPMCase& c = GetParam();
  EXPECT_EQ(ppmText(c.red, c.green, c.blue, c.width, c.height), c.text);
}

// Together these give the header's maximum 12, which is 12.7 cut off. Pixels go out row by row, so
// the second one is x = 1, y = 0: 0 12 0.
const Matrix kMarks = {{5.0, 5.0}, {0.0, 0.0}};
const Matrix kDistances = {{0.0, 12.7}, {12.7, 0.0}};

INSTANTIATE_TEST_SUITE_P(
    Images, WritePPMTest,
    ::testing::Values(
        PPMCase{"TwoByTwoTransposed", kMarks, kDistances, kMarks, 2, 2,
                "P3\n2 2\n12\n5 0 5\n0 12 0\n5 12 5\n0 0 0\n"},
        PPMCase{"MinimumSubtracted", {{-2.5}}, {{0.0}}, {{5.0}}, 1, 1, "P3\n1 1\n7\n0 2 7\n"},
        PPMCase{"NoRows", {}, {}, {}, 3, 0, "P3\n3 0\n0\n"},
        PPMCase{"NoColumns", {}, {}, {}, 0, 5, "P3\n0 5\n0\n"},
        PPMCase{"NegativeExtentWrittenAsZero", {}, {}, {}, -73, -75, "P3\n0 0\n0\n"},
        PPMCase{"AllEqual",
                {{3.0}, {3.0}},
                {{3.0}, {3.0}},
                {{3.0}, {3.0}},
                2,
                1,
                "P3\n2 1\n0\n0 0 0\n0 0 0\n"},
        PPMCase{"FractionsCutOff",
                {{0.0, 0.0}},
                {{12.7, 4.999}},
                {{0.0, 0.0}},
                1,
                2,
                "P3\n1 2\n12\n0 12 0\n0 4 0\n"},
        PPMCase{"NaNIsNeitherExtremeAndWrittenAsZero",
                {{kNaN}, {1.0}},
                {{2.0}, {3.0}},
                {{0.0}, {0.0}},
                2,
                1,
                "P3\n2 1\n3\n0 2 0\n1 3 0\n"},
        // Only the block is read: cells beyond width and height do not count.
        PPMCase{"OnlyTheBlockCounts",
                {{1.0, 99.0}, {-50.0, 0.0}},
                {{1.0, 0.0}, {0.0, 0.0}},
                {{1.0, 0.0}, {0.0, 0.0}},
                1,
                1,
                "P3\n1 1\n0\n0 0 0\n"}),
    [](const ::testing::TestParamInfo<PPMCase>& info) { return info.param.name; });

// A failed write is reported, not lost: the image is part of the results.
TEST(WritePPM, AFailedWriteIsReportedWithItsCause) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Unbuffered, the refusal shows during the write; in a buffer this short text could wait until
  // fclose, after the checks.
  std::setvbuf(full, nullptr, _IONBF, 0);
  errno = 0;
  EXPECT_FALSE(writePPM(kMarks, kDistances, kMarks, 2, 2, full));
  EXPECT_EQ(errno, ENOSPC);
  std::fclose(full);
}

// Each column holds one mark, at the row it voted for; several columns may
// mark the same row.
TEST(VoteMarks, MarkEachColumnsVoteAndNothingElse) {
  SearchResult result;
  result.range1 = {2, 6};
  result.range2 = {3, 6};
  // Votes are rows counted from range 1's first frame, not frame numbers: 3 stands for frame 2 + 3
  // = 5, the last one before the range's end at 6.
  result.votes = {0, 3, 0};
  const Matrix marks = voteMarks(result);
  ASSERT_EQ(marks.rows(), 4u);
  ASSERT_EQ(marks.cols(), 3u);
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 3; ++c)
      EXPECT_EQ(marks(r, c), (r == 0 && c != 1) || (r == 3 && c == 1) ? 5.0 : 0.0) << r << c;
  }
}

}  // namespace
}  // namespace vowelstart
