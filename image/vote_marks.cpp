#include "image/vote_marks.h"

#include <algorithm>

namespace vowelstart {
namespace {

constexpr double kVoteMark = 5.0;

}  // namespace

void clearVoteMarks(Matrix& markMatrix, std::size_t rows, std::size_t cols) {
  for (std::size_t r = 0; r < rows; ++r) std::fill_n(markMatrix[r].begin(), cols, 0.0);
}

void markVote(Matrix& markMatrix, std::size_t row, std::size_t col) {
  markMatrix[row][col] = kVoteMark;
}

}  // namespace vowelstart
