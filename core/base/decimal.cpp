#include "core/base/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "core/base/hash.h"

namespace core {

namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;
using i128 = Decimal::Int128;

constexpr std::array<u128, 39> makePowers() {
    std::array<u128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}
// 10^0 .. 10^38 (10^38 < 2^128).
constexpr std::array<u128, 39> kPow10 = makePowers();
constexpr u64 kPow19 = 10000000000000000000ULL;

u128 magnitude(i128 x) {
    return x < 0 ? static_cast<u128>(0) - static_cast<u128>(x) : static_cast<u128>(x);
}

// Decimal digits of x (1 for 0).
int digitsOf(u128 x) {
    int n = 1;
    while (n < 39 && x >= kPow10[static_cast<std::size_t>(n)]) ++n;
    return n;
}

// An unsigned number of 256 bits, little-endian 64-bit words: the room a product of two
// 38-digit coefficients, or a 38-digit coefficient scaled by 10^38, needs.
struct U256 {
    std::array<u64, 4> w{};

    static U256 of(u128 x) {
        U256 r;
        r.w[0] = static_cast<u64>(x);
        r.w[1] = static_cast<u64>(x >> 64);
        return r;
    }
    bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
    bool fitsU128() const { return (w[2] | w[3]) == 0; }
    u128 low128() const { return (static_cast<u128>(w[1]) << 64) | w[0]; }
    int bitLength() const {
        for (int i = 3; i >= 0; --i)
            if (w[static_cast<std::size_t>(i)] != 0)
                return i * 64 + 64 - __builtin_clzll(w[static_cast<std::size_t>(i)]);
        return 0;
    }
    bool bit(int i) const { return ((w[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1U) != 0; }
    void setBit(int i) { w[static_cast<std::size_t>(i / 64)] |= u64{1} << (i % 64); }
    void shiftLeft1() {
        for (int i = 3; i > 0; --i)
            w[static_cast<std::size_t>(i)] =
                (w[static_cast<std::size_t>(i)] << 1) | (w[static_cast<std::size_t>(i - 1)] >> 63);
        w[0] <<= 1;
    }
};

int compareWide(const U256& a, const U256& b) {
    for (int i = 3; i >= 0; --i) {
        const auto k = static_cast<std::size_t>(i);
        if (a.w[k] != b.w[k]) return a.w[k] < b.w[k] ? -1 : 1;
    }
    return 0;
}

U256 add(const U256& a, const U256& b) {
    U256 r;
    u128 carry = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const u128 s = static_cast<u128>(a.w[i]) + b.w[i] + carry;
        r.w[i] = static_cast<u64>(s);
        carry = s >> 64;
    }
    return r;
}

// a - b for a >= b.
U256 subtract(const U256& a, const U256& b) {
    U256 r;
    u64 borrow = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const u64 x = a.w[i];
        const u64 y = b.w[i];
        const u64 d = x - y - borrow;
        borrow = (x < y || (x == y && borrow != 0)) ? 1 : 0;
        r.w[i] = d;
    }
    return r;
}

U256 multiply(u128 a, u128 b) {
    const u64 a0 = static_cast<u64>(a);
    const u64 a1 = static_cast<u64>(a >> 64);
    const u64 b0 = static_cast<u64>(b);
    const u64 b1 = static_cast<u64>(b >> 64);
    const u128 p00 = static_cast<u128>(a0) * b0;
    const u128 p01 = static_cast<u128>(a0) * b1;
    const u128 p10 = static_cast<u128>(a1) * b0;
    const u128 p11 = static_cast<u128>(a1) * b1;
    U256 r;
    r.w[0] = static_cast<u64>(p00);
    u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
    r.w[1] = static_cast<u64>(mid);
    u128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<u64>(p11);
    r.w[2] = static_cast<u64>(high);
    r.w[3] = static_cast<u64>((high >> 64) + static_cast<u64>(p11 >> 64));
    return r;
}

// x * m; the caller knows the product fits.
U256 multiplySmall(const U256& x, u64 m) {
    U256 r;
    u128 carry = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const u128 p = static_cast<u128>(x.w[i]) * m + carry;
        r.w[i] = static_cast<u64>(p);
        carry = p >> 64;
    }
    return r;
}

// x * 10^n; the caller knows the product fits.
U256 scaleUp(U256 x, int n) {
    while (n >= 19) {
        x = multiplySmall(x, kPow19);
        n -= 19;
    }
    if (n > 0) x = multiplySmall(x, static_cast<u64>(kPow10[static_cast<std::size_t>(n)]));
    return x;
}

// (high:low) / d with high < d, which makes the quotient fit 64 bits: one machine division where
// there is one for it, instead of the library's 128-bit division and remainder.
inline u64 divideStep(u64 high, u64 low, u64 d, u64& remainder) {
#if defined(__x86_64__)
    u64 quotient;
    __asm__("divq %[d]" : "=a"(quotient), "=d"(remainder) : [d] "rm"(d), "a"(low), "d"(high));
    return quotient;
#else
    const u128 cur = (static_cast<u128>(high) << 64) | low;
    remainder = static_cast<u64>(cur % d);
    return static_cast<u64>(cur / d);
#endif
}

// x / d in place; returns the remainder.
u64 divideSmall(U256& x, u64 d) {
    u64 rem = 0;
    for (int i = 3; i >= 0; --i) {
        const auto k = static_cast<std::size_t>(i);
        x.w[k] = divideStep(rem, x.w[k], d, rem);
    }
    return rem;
}

// x / 10^n in place (n >= 0), towards zero.
void scaleDown(U256& x, int n) {
    while (n >= 19 && !x.isZero()) {
        divideSmall(x, kPow19);
        n -= 19;
    }
    if (n > 0 && !x.isZero()) divideSmall(x, static_cast<u64>(kPow10[static_cast<std::size_t>(n)]));
}

// n / d (d > 0) by shifting and subtracting, for divisors beyond 64 bits.
U256 divideWide(const U256& n, u128 d) {
    U256 q;
    U256 r;
    const U256 divisor = U256::of(d);
    for (int i = n.bitLength() - 1; i >= 0; --i) {
        r.shiftLeft1();
        if (n.bit(i)) r.w[0] |= 1U;
        if (compareWide(r, divisor) >= 0) {
            r = subtract(r, divisor);
            q.setBit(i);
        }
    }
    return q;
}

// Decimal digits of x.
int digitsOf(const U256& x) {
    if (x.fitsU128()) return digitsOf(x.low128());
    // x >= 2^128 > 10^38: at least 39 digits.
    U256 limit = multiplySmall(U256::of(kPow10[38]), 10);
    int n = 39;
    while (n < 78 && compareWide(x, limit) >= 0) {
        ++n;
        if (n < 78) limit = multiplySmall(limit, 10);
    }
    return n;
}

}  // namespace

// A wide intermediate result: sign, magnitude of up to 77 digits and the decimals it carries.
class DecimalWide {
public:
    // The value rounded, half away from zero, to 38 significant digits and kMaxScale decimals.
    static Decimal make(bool negative, U256 magnitude, int scale) {
        if (magnitude.isZero()) return Decimal::raw(0, std::clamp(scale, 0, Decimal::kMaxScale));
        const int digits = digitsOf(magnitude);
        const int drop = std::max(digits - Decimal::kMaxDigits, scale - Decimal::kMaxScale);
        if (drop > 0) {
            if (drop > digits) return Decimal();
            scaleDown(magnitude, drop - 1);
            const u64 last = divideSmall(magnitude, 10);
            if (last >= 5) magnitude = add(magnitude, U256::of(1));
            scale -= drop;
        }
        u128 coefficient = magnitude.low128();
        if (coefficient >= kPow10[38]) {  // rounding up reached 10^38
            coefficient /= 10;
            --scale;
        }
        if (scale < 0) {
            if (-scale > 38 || coefficient > (kPow10[38] - 1) / kPow10[static_cast<std::size_t>(-scale)])
                throw std::overflow_error("The number has more than 38 digits before the decimal point.");
            coefficient *= kPow10[static_cast<std::size_t>(-scale)];
            scale = 0;
        }
        const i128 signedCoefficient = static_cast<i128>(coefficient);
        return Decimal::raw(negative ? -signedCoefficient : signedCoefficient, scale);
    }
};

Decimal Decimal::fromParts(Int128 coefficient, int scale) {
    if (scale >= 0 && scale <= kMaxScale && inRange(coefficient)) return raw(coefficient, scale);
    return DecimalWide::make(coefficient < 0, U256::of(magnitude(coefficient)), scale);
}

Decimal Decimal::addSlow(const Decimal& a, const Decimal& b) {
    const Decimal* low = &a;   // fewer decimals
    const Decimal* high = &b;  // more decimals
    if (low->scale_ > high->scale_) std::swap(low, high);
    if (low->coef_ == 0) return *high;
    if (high->coef_ == 0) return *low;
    // Aligned, each coefficient holds at most 38 + 38 digits. A term with more than 38 decimals
    // beyond the other is below the other's last digit (its magnitude is under 10^-scale of the
    // other): it is first rounded to 38 decimals beyond, which can only matter for an exact tie
    // at the 38th significant digit.
    Decimal highTerm = *high;
    if (highTerm.scale_ - low->scale_ > 38) highTerm = highTerm.round(low->scale_ + 38);
    const int scale = highTerm.scale_;
    const U256 x = scaleUp(U256::of(magnitude(low->coef_)), scale - low->scale_);
    const U256 y = U256::of(magnitude(highTerm.coef_));
    const bool xNegative = low->coef_ < 0;
    const bool yNegative = highTerm.coef_ < 0;
    if (xNegative == yNegative) return DecimalWide::make(xNegative, add(x, y), scale);
    const int c = compareWide(x, y);
    if (c == 0) return raw(0, scale);
    return c > 0 ? DecimalWide::make(xNegative, subtract(x, y), scale)
                 : DecimalWide::make(yNegative, subtract(y, x), scale);
}

Decimal Decimal::multiplySlow(const Decimal& a, const Decimal& b) {
    const bool negative = (a.coef_ < 0) != (b.coef_ < 0);
    return DecimalWide::make(negative, multiply(magnitude(a.coef_), magnitude(b.coef_)), a.scale_ + b.scale_);
}

Decimal operator/(const Decimal& a, const Decimal& b) {
    if (a.null_ || b.null_) return Decimal::null();
    if (b.coef_ == 0) throw std::domain_error("The divisor is equal to zero.");
    if (a.coef_ == 0) return Decimal();
    const u128 x = magnitude(a.coef_);
    const u128 y = magnitude(b.coef_);
    // By a power of ten (a vega per point is per 100): the quotient is the numerator's digits
    // with the point moved, exact, as the long division below would give it.
    if (y <= static_cast<u128>(Decimal::kPow10Small[18])) {
        const auto small = static_cast<std::int64_t>(y);
        const auto* const power =
            std::find(std::begin(Decimal::kPow10Small), std::end(Decimal::kPow10Small), small);
        if (power != std::end(Decimal::kPow10Small)) {
            const int scale =
                a.scale_ - b.scale_ + static_cast<int>(power - std::begin(Decimal::kPow10Small));
            if (scale >= 0 && scale <= Decimal::kMaxScale)
                return Decimal::raw(b.coef_ < 0 ? -a.coef_ : a.coef_, scale).normalized();
        }
    }
    // The numerator scaled so that the quotient has at least 39 digits: the 38 kept and the
    // one that rounds them (the digits of a quotient's floor are exact, so the first one
    // dropped decides the half).
    const int k = std::max(0, digitsOf(y) + 39 - digitsOf(x));
    const U256 numerator = scaleUp(U256::of(x), k);
    U256 quotient = numerator;
    if (y <= UINT64_MAX)
        divideSmall(quotient, static_cast<u64>(y));
    else
        quotient = divideWide(numerator, y);
    const bool negative = (a.coef_ < 0) != (b.coef_ < 0);
    return DecimalWide::make(negative, quotient, a.scale_ - b.scale_ + k).normalized();
}

int Decimal::compare(const Decimal& a, const Decimal& b) {
    if (a.scale_ == b.scale_) return a.coef_ < b.coef_ ? -1 : (a.coef_ > b.coef_ ? 1 : 0);
    const int sa = a.sign();
    const int sb = b.sign();
    if (sa != sb) return sa < sb ? -1 : 1;
    if (sa == 0) return 0;
    const Decimal* low = &a;
    const Decimal* high = &b;
    const bool swapped = low->scale_ > high->scale_;
    if (swapped) std::swap(low, high);
    int magnitudeOrder;  // |low| against |high|
    if (high->scale_ - low->scale_ > 38) {
        magnitudeOrder = 1;  // |high| < 10^-low.scale <= |low|
    } else {
        const U256 x = scaleUp(U256::of(magnitude(low->coef_)), high->scale_ - low->scale_);
        magnitudeOrder = compareWide(x, U256::of(magnitude(high->coef_)));
    }
    int order = sa > 0 ? magnitudeOrder : -magnitudeOrder;  // low against high
    return swapped ? -order : order;
}

namespace {

enum class Rounding { HalfAway, HalfEven, Truncate };

}  // namespace

// One rounding routine for round(), roundHalfEven() and trunc().
static Decimal roundTo(const Decimal& x, int places, Rounding mode, i128 coefficient, int scale) {
    if (x.isNull()) return x;
    if (places >= scale) return x;
    const int drop = scale - places;
    i128 q = 0;
    if (drop <= 38) {
        const i128 p = static_cast<i128>(kPow10[static_cast<std::size_t>(drop)]);
        q = coefficient / p;
        const i128 r = coefficient % p;
        const u128 rm = magnitude(r);
        const u128 half = static_cast<u128>(p) / 2;
        bool up = false;
        if (mode == Rounding::HalfAway)
            up = rm >= half;
        else if (mode == Rounding::HalfEven)
            up = rm > half || (rm == half && (q % 2) != 0);
        if (up) q += coefficient < 0 ? -1 : 1;
    }
    if (places >= 0) return Decimal::fromParts(q, places);
    // Rounded to tens, hundreds, ...: a whole number.
    if (q == 0 || -places > 38) return Decimal();
    return Decimal::fromParts(q, 0) *
           Decimal::fromParts(static_cast<i128>(kPow10[static_cast<std::size_t>(-places)]), 0);
}

Decimal Decimal::round(int places) const {
    return roundTo(*this, places, Rounding::HalfAway, coef_, scale_);
}

Decimal Decimal::roundHalfEven(int places) const {
    return roundTo(*this, places, Rounding::HalfEven, coef_, scale_);
}

Decimal Decimal::trunc(int places) const {
    return roundTo(*this, places, Rounding::Truncate, coef_, scale_);
}

Decimal Decimal::ceil() const {
    if (null_) return *this;
    const Decimal t = trunc(0);
    return *this > t ? t + Decimal(1) : t;
}

Decimal Decimal::floor() const {
    if (null_) return *this;
    const Decimal t = trunc(0);
    return *this < t ? t - Decimal(1) : t;
}

Decimal Decimal::abs() const {
    return coef_ < 0 ? -*this : *this;
}

Decimal Decimal::normalized() const {
    if (null_) return *this;
    if (coef_ == 0) return Decimal();
    i128 c = coef_;
    int s = scale_;
    if (c == static_cast<std::int64_t>(c)) {
        // A coefficient of 64 bits, the usual one: its zeros dropped in 64-bit steps.
        auto small = static_cast<std::int64_t>(c);
        while (s > 0 && small % 10 == 0) {
            small /= 10;
            --s;
        }
        return raw(small, s);
    }
    // In steps of 16, 8, 4, 2 and 1 zeros: a quotient carries up to 38 digits. A multiple of 10^n
    // is one of 2^n: the low bits rule most steps out without a division.
    for (const int step : {16, 8, 4, 2, 1}) {
        const i128 p = static_cast<i128>(kPow10[static_cast<std::size_t>(step)]);
        const u64 lowBits = (u64{1} << step) - 1;
        while (s >= step && (static_cast<u64>(c) & lowBits) == 0 && c % p == 0) {
            c /= p;
            s -= step;
        }
    }
    return raw(c, s);
}

std::size_t Decimal::hash() const {
    if (null_) return 0x9e3779b97f4a7c15ULL;
    const Decimal n = normalized();
    const auto low = static_cast<u64>(static_cast<u128>(n.coef_));
    const auto high = static_cast<u64>(static_cast<u128>(n.coef_) >> 64);
    return hashCombine(low, high, n.scale_);
}

double Decimal::toDouble() const {
    if (null_) return std::nan("");
    static constexpr std::array<double, 23> kPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Both exact in a double, so the one division is rounded correctly.
    if (magnitude(coef_) < (u128{1} << 53) && scale_ <= 22)
        return static_cast<double>(static_cast<std::int64_t>(coef_)) /
               kPowers[static_cast<std::size_t>(scale_)];
    if (scale_ < 0) {
        const std::string text = toString();
        return std::strtod(text.c_str(), nullptr);
    }
    // A coefficient too long for one exact division (a theta per day or a vega per point carries
    // many decimals): its digits and exponent read back by std::from_chars, which rounds to the
    // nearest double exactly as reading the decimal text does, without building that text.
    char buffer[48];  // sign, at most 39 digits, "e-" and the scale
    char* const end = buffer + sizeof buffer;
    char* p = end;
    int scale = scale_;
    do {
        *--p = static_cast<char>('0' + scale % 10);
        scale /= 10;
    } while (scale != 0);
    *--p = '-';
    *--p = 'e';
    u128 m = magnitude(coef_);
    do {
        *--p = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    } while (m != 0);
    if (coef_ < 0) *--p = '-';
    double result = 0;
    std::from_chars(p, end, result);
    return result;
}

std::string Decimal::toString() const {
    std::string out;
    appendTo(out);
    return out;
}

void Decimal::appendTo(std::string& out) const {
    if (null_) return;
    // Digits of the magnitude, most significant first.
    char buffer[48];
    char* end = buffer + sizeof buffer;
    char* p = end;
    u128 m = magnitude(coef_);
    // Above 64 bits in 128-bit steps, below in 64-bit ones (each far cheaper).
    while (m > std::numeric_limits<u64>::max()) {
        *--p = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    }
    auto small = static_cast<u64>(m);
    do {
        *--p = static_cast<char>('0' + static_cast<int>(small % 10));
        small /= 10;
    } while (small != 0);
    const auto digits = static_cast<std::size_t>(end - p);
    if (coef_ < 0) out.push_back('-');
    const auto scale = static_cast<std::size_t>(scale_);
    if (scale == 0) {
        out.append(p, digits);
    } else if (digits <= scale) {
        out += "0.";
        out.append(scale - digits, '0');
        out.append(p, digits);
    } else {
        out.append(p, digits - scale);
        out.push_back('.');
        out.append(p + digits - scale, scale);
    }
}

std::string Decimal::toShortString() const {
    return normalized().toString();
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < n && blank(text[i])) ++i;
    std::size_t e = n;
    while (e > i && blank(text[e - 1])) --e;
    if (i == e) return std::nullopt;

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    u128 coefficient = 0;
    int kept = 0;      // significant digits in the coefficient
    int exponent = 0;  // value = coefficient x 10^exponent
    bool anyDigit = false;
    bool point = false;
    int firstDropped = -1;  // the first digit beyond 38 significant ones
    for (; i < e; ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        anyDigit = true;
        const int digit = c - '0';
        if (kept == 0 && digit == 0) {  // a leading zero
            if (point) --exponent;
            continue;
        }
        if (kept < kMaxDigits) {
            coefficient = coefficient * 10 + static_cast<unsigned>(digit);
            ++kept;
            if (point) --exponent;
        } else {
            if (firstDropped < 0) firstDropped = digit;
            if (!point) ++exponent;
        }
    }
    if (!anyDigit) return std::nullopt;
    if (i < e) {
        if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
        ++i;
        bool expNegative = false;
        if (i < e && (text[i] == '+' || text[i] == '-')) {
            expNegative = text[i] == '-';
            ++i;
        }
        if (i == e) return std::nullopt;
        long value = 0;
        for (; i < e; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            if (value < 100000) value = value * 10 + (text[i] - '0');
        }
        exponent += static_cast<int>(expNegative ? -value : value);
    }
    if (firstDropped >= 5) ++coefficient;
    if (coefficient == 0) return Decimal();
    try {
        return DecimalWide::make(negative, U256::of(coefficient), -exponent);
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

Decimal Decimal::fromDouble(double value) {
    if (!std::isfinite(value)) return null();
    if (value == 0) return Decimal();
    // Most figures have a few decimals: when value x 10^s is a whole number below 10^15 that
    // reads back as value, it is the decimal value was written from (decimals of at most 15
    // significant digits map to distinct doubles, so no other such decimal reads back as it).
    static constexpr std::array<double, 9> kPowers = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    for (std::size_t s = 0; s < kPowers.size(); ++s) {
        const double scaled = value * kPowers[s];
        if (std::fabs(scaled) >= 1e15) break;
        const double whole = std::nearbyint(scaled);
        if (whole == scaled && whole / kPowers[s] == value)
            return raw(static_cast<std::int64_t>(whole), static_cast<int>(s));
    }
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc()) return null();
    return parse(std::string_view(text, static_cast<std::size_t>(end - text))).value_or(null());
}

std::ostream& operator<<(std::ostream& os, const Decimal& d) {
    return os << (d.isNull() ? std::string("NULL") : d.toShortString());
}

}  // namespace core
