// The table of vowelstart-corpus: CSV (RFC 4180), one row per vowel, the
// columns wav, textgrid, tier, item, label, start, end, point, onset, status,
// message, then any columns a --points file carried.
#pragma once

#include <string>
#include <vector>

#include "corpus/points.h"

namespace vowelstart {

std::string tableHeader(const std::vector<std::string>& extraColumns);

// The row's record, ended as RFC 4180 ends records. Times as they read back
// to the same double; the onset as vowelstart prints it.
std::string tableRecord(const corpus::VowelRow& row);

}  // namespace vowelstart
