#pragma once

#include <string>
#include <variant>
#include <vector>

// Fixed-width number text and the joining of numbers and texts into one line, for the option
// library's diagnostic texts. The decimal point is "." whatever the locale.
namespace Utilities {

// A value to join: a number (written as a 13-character field) or a text (written as it is).
using Value = std::variant<double, std::string>;

// x as a text of exactly 13 characters, right-aligned:
//   0.0001 < |x| < 999.99995   a blank or a minus, the digits, four decimals, four blanks
//                              ("  25.5000    ");
//   otherwise                  a blank or a minus, one digit, four decimals and a signed
//                              exponent of at least two digits ("   1.2346E+04").
// With `special`, |x| <= 1E-30 is written "0      " and |x| >= 1E+30 "+Infinity   " or
// "-Infinity   ". A text longer than 13 characters keeps its first 13.
std::string FormatFixed13(double x, bool special);

// The values in order, numbers by FormatFixed13(value, special), texts as they are, with the
// separator between two values. No values: the empty text.
std::string JoinValues(const std::string& separator, bool special, const std::vector<Value>& values);

// JoinValues over the values given.
template <class... Values>
std::string JoinParams(const std::string& separator, bool special, const Values&... values) {
    return JoinValues(separator, special, std::vector<Value>{Value(values)...});
}

}  // namespace Utilities
