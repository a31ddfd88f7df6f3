#include "core/base/rounding.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace core {

namespace {

constexpr int kDigits = 15;

enum class Tie { AwayFromZero, ToEven };

// Powers of ten that doubles hold exactly.
double exactPowerOfTen(int n) {
    static constexpr std::array<double, 23> powers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return powers[static_cast<std::size_t>(n)];
}

double roundDecimal(double x, int places, Tie tie) {
    if (!std::isfinite(x) || x == 0.0) return x;

    // Fast path: x already is the double nearest to a number with `places` decimals.
    if (places >= 0 && places <= 22) {
        const double scale = exactPowerOfTen(places);
        const double scaled = x * scale;
        if (std::fabs(scaled) < 1e15) {
            const double whole = std::nearbyint(scaled);
            if (whole / scale == x) return x;
        }
    }

    // Digits of the 15-significant-digit text: d.dddddddddddddde[+-]xx
    char text[40];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text - 1, x, std::chars_format::scientific, kDigits - 1);
    if (ec != std::errc()) return x;
    *end = '\0';
    const bool negative = text[0] == '-';
    const char* p = text + (negative ? 1 : 0);
    std::array<int, kDigits + 1> digits{};
    int count = 0;
    for (; *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits[static_cast<std::size_t>(count++)] = *p - '0';
    const int exponent = std::atoi(p + 1);  // value = d.ddd x 10^exponent

    // Number of leading digits kept: those down to the 10^-places position.
    const int keep = exponent + 1 + places;
    if (keep >= count) return significant15(x);
    if (keep < 0) return negative ? -0.0 : 0.0;

    // Decide on the dropped digits.
    const int first = digits[static_cast<std::size_t>(keep)];
    bool restNonZero = false;
    for (int i = keep + 1; i < count; ++i)
        restNonZero = restNonZero || digits[static_cast<std::size_t>(i)] != 0;
    bool up = false;
    if (first > 5 || (first == 5 && restNonZero)) {
        up = true;
    } else if (first == 5) {
        if (tie == Tie::AwayFromZero) {
            up = true;
        } else {
            const int last = keep > 0 ? digits[static_cast<std::size_t>(keep - 1)] : 0;
            up = (last % 2) != 0;
        }
    }

    // The kept digits as a whole number, scaled back by 10^(exponent + 1 - keep) = 10^-places.
    long long mantissa = 0;
    for (int i = 0; i < keep; ++i) mantissa = mantissa * 10 + digits[static_cast<std::size_t>(i)];
    if (up) ++mantissa;
    if (mantissa == 0) return negative ? -0.0 : 0.0;
    // The kept digits are at most 15 and 10^places is exact: one division, which IEEE rounds
    // correctly, gives the double nearest to mantissa x 10^-places, as reading its text would.
    if (places >= 0 && places <= 22) {
        const double magnitude = static_cast<double>(mantissa) / exactPowerOfTen(places);
        return negative ? -magnitude : magnitude;
    }
    char out[48];
    const auto [outEnd, outEc] = std::to_chars(out, out + 30, mantissa);
    if (outEc != std::errc()) return x;
    char* q = outEnd;
    *q++ = 'e';
    const auto [expEnd, expEc] = std::to_chars(q, out + sizeof out - 1, -places);
    if (expEc != std::errc()) return x;
    *expEnd = '\0';
    const double magnitude = std::strtod(out, nullptr);
    return negative ? -magnitude : magnitude;
}

}  // namespace

double significant15(double x) {
    if (!std::isfinite(x) || x == 0.0) return x;
    // Fast path: x is already the double nearest to a decimal of at most 15 significant digits
    // when it is a whole number of millionths (or hundredths, ...) below 10^15 of them.
    for (const double scale : {1.0, 1e2, 1e4, 1e6, 1e8}) {
        const double scaled = x * scale;
        if (std::fabs(scaled) >= 1e15) break;
        const double whole = std::nearbyint(scaled);
        if (whole == scaled && whole / scale == x) return x;
    }
    char text[40];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text - 1, x, std::chars_format::scientific, kDigits - 1);
    if (ec != std::errc()) return x;
    *end = '\0';
    return std::strtod(text, nullptr);
}

double roundHalfAway(double x, int places) {
    return roundDecimal(x, places, Tie::AwayFromZero);
}

double roundHalfEven(double x, int places) {
    return roundDecimal(x, places, Tie::ToEven);
}

}  // namespace core
