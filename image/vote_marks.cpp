/*
 * Fills a zero matrix and marks one cell for each vote: votes[2] == 7 marks row 7 of column 2.
 */
#include "image/vote_marks.h"

namespace vowelstart {
namespace {

constexpr double kVoteMark = 5.0;

}  // namespace

Matrix voteMarks(const SearchResult& result) {
  Matrix marks(result.range1.size(), result.range2.size(), 0.0);
  for (std::size_t col = 0; col < result.votes.size(); ++col)
    marks(static_cast<std::size_t>(result.votes[col]), col) = kVoteMark;
  return marks;
}

}  // namespace vowelstart
