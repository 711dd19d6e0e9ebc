// A table of doubles addressed (row, col), the rows one after another in one
// block. The search keeps a point's distances in one when they are asked for
// (the image draws them), and the image its vote marks.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace vowelstart {

class Matrix {
 public:
  Matrix() = default;
  Matrix(std::size_t rows, std::size_t cols, double value = 0.0)
      : rows_(rows), cols_(cols), cells_(rows * cols, value) {}

  // The rows given in place, as {{1, 2}, {3, 4}}; each as long as the first.
  Matrix(std::initializer_list<std::initializer_list<double>> rows)
      : rows_(rows.size()), cols_(rows.size() > 0 ? rows.begin()->size() : 0) {
    for (const auto& row : rows) cells_.insert(cells_.end(), row.begin(), row.end());
    cells_.resize(rows_ * cols_);
  }

  // Gives the table this shape; its cells hold nothing defined until
  // written. Memory is claimed only when the table grows past its largest
  // shape so far.
  void reshape(std::size_t rows, std::size_t cols) {
    rows_ = rows;
    cols_ = cols;
    if (cells_.size() < rows * cols) cells_.resize(rows * cols);
  }

  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }
  double& operator()(std::size_t row, std::size_t col) { return cells_[row * cols_ + col]; }
  double operator()(std::size_t row, std::size_t col) const { return cells_[row * cols_ + col]; }

 private:
  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
  std::vector<double> cells_;
};

}  // namespace vowelstart
