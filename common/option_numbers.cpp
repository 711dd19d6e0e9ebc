/*
 * Turns option text into a number, or into nothing unless the conversion stops exactly at the
 * text's end.
 */
#include "common/option_numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vowelstart {

std::optional<int> wholeNumberOf(std::string_view text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars takes no leading '+' itself.
  if (begin != end && *begin == '+') ++begin;
  int value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (begin == end || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<double> finiteNumberOf(const std::string& text) {
  char* stop = nullptr;
  // strtod never clears errno, so an earlier ERANGE would refuse a good number.
  errno = 0;
  const double value = std::strtod(text.c_str(), &stop);
  if (text.empty() || *stop != '\0' || errno == ERANGE || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace vowelstart
