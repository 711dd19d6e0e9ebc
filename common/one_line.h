// Diagnostics are one line each. Text that comes from outside (paths, time
// points, option values, what a tool wrote) may hold line ends and other
// control characters; written escaped, it cannot break that rule.
#pragma once

#include <string>
#include <string_view>

namespace vowelstart {

// text with a newline written as "\n" and every other control character
// (below 0x20, and 0x7f) as "\xNN"; all else unchanged.
std::string escapeControlCharacters(std::string_view text);

}  // namespace vowelstart
