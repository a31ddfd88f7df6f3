/*
 * Turns numbers into 13-character fields and strings them together with texts: JoinValues sends
 * each number through FormatFixed13, which adds sign and padding to the bare digits of |x|.
 */
#include "positions/pricing/utilities.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace Utilities {

namespace {

constexpr std::size_t kWidth = 13;

// |x| with four decimals, fixed or scientific; to_chars writes "." in any locale.
std::string digits(double a, bool scientific) {
    std::array<char, 400> buffer{};
    const auto format = scientific ? std::chars_format::scientific : std::chars_format::fixed;
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), a, format, 4);
    if (error != std::errc()) return {};
    std::string text(buffer.data(), end);
    // Only the exponent's "e" and a "nan" or "inf" change here.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string FormatFixed13(double x, bool special) {
    const double a = std::fabs(x);
    std::string text;
    if (special && a <= 1E-30) {
        text = "0      ";
    } else if (special && a >= 1E+30) {
        // Twelve characters; the padding at the end adds the leading blank.
        text = x > 0 ? "+Infinity   " : "-Infinity   ";
    } else if (a > 0.0001 && a < 999.99995) {
        // The upper bound stops 999.99995 from rounding to 1000.0000, which would need 14
        // characters with its sign and blanks.
        text = (x < 0 ? "-" : " ") + digits(a, false) + "    ";
    } else {
        // A NaN fails all the comparisons above and is written here too.
        text = (x < 0 ? "-" : " ") + digits(a, true);
    }
    if (text.size() >= kWidth) return text.substr(0, kWidth);
    return std::string(kWidth - text.size(), ' ') + text;
}

std::string JoinValues(const std::string& separator, bool special, const std::vector<Value>& values) {
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (const double* number = std::get_if<double>(&values[i]))
            joined += FormatFixed13(*number, special);
        else
            joined += std::get<std::string>(values[i]);
        if (i + 1 < values.size()) joined += separator;
    }
    return joined;
}

}  // namespace Utilities
