// The votes as the image shows them: a table of the search block's shape
// whose cell holds 5.0 where its column voted for its row, 0 elsewhere.
// writePPM draws it in red and blue over the distances in green.
#pragma once

#include "core/find_vowel_start.h"
#include "core/matrix.h"

namespace vowelstart {

// The marks of one search's votes: range1.size() rows by range2.size()
// columns.
Matrix voteMarks(const SearchResult& result);

}  // namespace vowelstart
