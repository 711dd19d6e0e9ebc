// The votes as the image shows them: markMatrix has the shape of the distance
// block, and a cell holds 5.0 where its column voted for its row, 0 elsewhere.
// writePPM draws it in red and blue over the distances in green.
#pragma once

#include <cstddef>

#include "common/matrix.h"

namespace vowelstart {

// Sets rows x cols cells from [0][0] to 0, leaving the rest of a larger
// buffer as it was.
void clearVoteMarks(Matrix& markMatrix, std::size_t rows, std::size_t cols);

// Records that column col voted for row row.
void markVote(Matrix& markMatrix, std::size_t row, std::size_t col);

}  // namespace vowelstart
