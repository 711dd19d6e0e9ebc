/*
 * Builds and releases tables whose rows are separate vectors, each with its own allocation.
 */
#include "common/matrix.h"

namespace vowelstart {

Matrix allocMatrix(int rows, int cols) {
  Matrix matrix;
  if (rows <= 0) return matrix;
  matrix.reserve(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    matrix.emplace_back(static_cast<std::size_t>(cols > 0 ? cols : 0));
  }
  return matrix;
}

void freeMatrix(Matrix& matrix, int rows) {
  for (int r = 0; r < rows && r < static_cast<int>(matrix.size()); ++r) {
    std::vector<double>().swap(matrix[static_cast<std::size_t>(r)]);
  }
  // Swapping with an empty table gives back the capacity, which clear() would keep.
  Matrix().swap(matrix);
}

}  // namespace vowelstart
