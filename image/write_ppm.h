// The diagnostic image of one search: a plain-text PPM ("P3") in which pixel
// (x, y) shows cell (x, y) of the matrices, so the image is the search block
// transposed: x runs over the frames of the wide range, y over those of the
// narrow range. The program draws the vote marks (image/vote_marks.h) in red
// and blue over the distances in green.
#pragma once

#include <cstdio>

#include "core/matrix.h"

namespace vowelstart {

// Writes width x height pixels, each channel the cell value minus the
// smallest value shown, cut toward zero. A negative extent is written as 0;
// NaN never counts as smallest or largest and is written as 0. False as soon
// as a write fails, with errno saying why.
bool writePPM(const Matrix& red, const Matrix& green, const Matrix& blue, int width, int height,
              std::FILE* out = stdout);

}  // namespace vowelstart
