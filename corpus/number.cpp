/*
 * Converts between doubles and decimal text with std::to_chars and std::from_chars, which ignore
 * the locale, so the decimal sign is a point on any system. parseDecimal checks the shape of the
 * text itself and leaves the conversion to from_chars, while withoutBinaryNoise rounds by going
 * through text and back.
 */
#include "corpus/number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vowelstart::corpus {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the digits that start at `pos`.
std::size_t skipDigits(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isDigit(text[pos])) ++pos;
  return pos;
}

}  // namespace

std::string formatNumber(double value) {
  std::array<char, 32> buffer{};
  // The longest shortest form of a double has 24 characters ("-2.2250738585072014e-308"), so 32
  // are enough and the error code needs no look.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

double withoutBinaryNoise(double value) {
  if (!std::isfinite(value)) return value;
  std::array<char, 40> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                     std::chars_format::general, 15);
  double rounded = value;
  const auto read = std::from_chars(buffer.data(), written.ptr, rounded);
  // Rounding up can leave the range of a double: the largest, 1.7976931348623157e308, becomes
  // 1.79769313486232e+308, which from_chars refuses, and the value is returned as it came.
  return read.ec == std::errc() ? rounded : value;
}

std::optional<double> parseDecimal(std::string_view text) {
  // The shape is checked here; from_chars alone would also take "inf",
  // "nan" and hexadecimal, and never takes a leading '+'.
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t digitsStart = pos;
  pos = skipDigits(text, pos);
  if (pos == digitsStart) return std::nullopt;
  if (pos < text.size() && text[pos] == '.') pos = skipDigits(text, pos + 1);
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t exponent = pos + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t exponentDigits = skipDigits(text, exponent);
    if (exponentDigits == exponent) return std::nullopt;
    pos = exponentDigits;
  }
  if (pos != text.size()) return std::nullopt;
  // At least one digit was found, so text[0] exists even though the size is not tested here.
  const std::size_t start = text[0] == '+' ? 1 : 0;
  double value = 0;
  const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace vowelstart::corpus
