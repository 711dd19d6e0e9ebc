// Numbers given as option values, read strictly: the whole text must be the
// number. Both the tools and vowelstart-corpus refuse anything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vowelstart {

// An optional '+', then decimal digits, fitting an int.
std::optional<int> wholeNumberOf(std::string_view text);

// A decimal number as strtod reads it, wholly, finite and in range.
std::optional<double> finiteNumberOf(const std::string& text);

}  // namespace vowelstart
