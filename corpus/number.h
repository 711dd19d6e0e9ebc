// Numbers as the corpus files write and read them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vowelstart::corpus {

// The shortest decimal text that reads back as exactly `value` ("0.41",
// "1e-05", "-0"), as Praat's reader and strtod read it.
std::string formatNumber(double value);

// A time computed from times given (a fraction of the way through an
// interval) without the binary noise of the arithmetic: the nearest number
// of 15 significant digits, the precision Praat writes times at. 0.41 + 0.5
// * (0.52 - 0.41) is 0.46499999999999997 in binary; this gives 0.465.
double withoutBinaryNoise(double value);

// `text` read as a finite decimal number: an optional sign, digits, an
// optional fraction and exponent ("1", "-0.25", "3.", "1e-05"); nothing for
// anything else, including "inf", "nan", hexadecimal, ".5" and a value out
// of range. Correctly rounded, as strtod reads it.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace vowelstart::corpus
