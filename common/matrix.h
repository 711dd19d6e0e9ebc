// Two-level tables of numbers: an array of rows, each row its own array,
// addressed [row][col]. The search's distance and mark buffers are Matrices,
// and the loaded features use the same shape with floats.
#pragma once

#include <vector>

namespace vowelstart {

using Matrix = std::vector<std::vector<double>>;

// rows x cols doubles, row 0 first. A count of 0 or less gives no rows (or
// empty rows), which is how a search range without frames is represented.
Matrix allocMatrix(int rows, int cols);

// Releases rows 0 to rows - 1, then the row table.
void freeMatrix(Matrix& matrix, int rows);

}  // namespace vowelstart
