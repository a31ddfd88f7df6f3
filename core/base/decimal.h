#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace core {

// An exact decimal number as the database's NUMBER holds it, for every amount, price, quantity
// and percentage the program sums, rounds or compares: a coefficient of at most 38 digits and a
// number of decimals (0 to kMaxScale). Addition, subtraction and multiplication are exact while
// the result has at most 38 significant digits (a money figure has far fewer; beyond that the
// result is rounded to 38 digits, half away from zero, as the database does); division gives 38
// significant digits, half away from zero.
//
// NULL is a value of the type and behaves as the database's NULL: a sum, difference, product or
// quotient with NULL is NULL, and every comparison with NULL is false (== and != alike). SUM,
// which passes over NULL, is DecimalSum.
//
// Values enter exactly from their decimal text or from a whole number; fromDouble() takes a
// binary double as the decimal it was written from (its shortest round-trip text), which is how
// a figure stored as SQLite's REAL comes back.
class Decimal {
public:
    // The coefficient's type (the pedantic warning about the compiler's 128-bit integer is off
    // for this name only).
    __extension__ typedef __int128 Int128;

    static constexpr int kMaxDigits = 38;
    static constexpr int kMaxScale = 64;

    // Zero.
    constexpr Decimal() = default;
    // A whole number.
    template <class Integer>
    requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>) constexpr Decimal(Integer whole)
        : coef_(static_cast<Int128>(whole)) {}  // NOLINT(google-explicit-constructor)

    static constexpr Decimal null() {
        Decimal d;
        d.null_ = true;
        return d;
    }
    // coefficient x 10^-scale (scale 0 to kMaxScale).
    static Decimal fromParts(Int128 coefficient, int scale);
    // Decimal text: an optional sign, digits with at most one point, an optional exponent
    // ("-12.50", ".5", "1e-07", "2.5E3"); blanks around it are allowed. Nothing for any other
    // text, or a number beyond 38 digits before the point. More than 38 significant digits are
    // rounded half away from zero.
    static std::optional<Decimal> parse(std::string_view text);
    // The decimal a double was written from: the shortest decimal text that reads back as the
    // same double (0.1 is 0.1, 409.5 is 409.5). NaN is NULL; an infinity is NULL too.
    static Decimal fromDouble(double value);

    bool isNull() const { return null_; }
    bool isZero() const { return !null_ && coef_ == 0; }
    // -1, 0 or 1; 0 for NULL.
    int sign() const { return coef_ > 0 ? 1 : (coef_ < 0 ? -1 : 0); }
    int scale() const { return scale_; }
    Int128 coefficient() const { return coef_; }

    // The nearest double (for display and for a binary column). NULL gives NaN.
    double toDouble() const;
    // The value as plain decimal text with its decimals as held ("409.50", "-0.000001", "12");
    // "" for NULL.
    std::string toString() const;
    // The same text appended to `out` (a caller writing many values into one buffer).
    void appendTo(std::string& out) const;
    // The shortest plain text of the value: no trailing zeros after the point, no "-0" ("409.5",
    // "0", "-3.25"); "" for NULL.
    std::string toShortString() const;

    // The database's ROUND(x, places): half away from zero. Places may be negative (tens,
    // hundreds).
    Decimal round(int places = 0) const;
    // Half to the even digit (a figure the window formats itself).
    Decimal roundHalfEven(int places = 0) const;
    // The database's TRUNC(x, places): towards zero.
    Decimal trunc(int places = 0) const;
    // CEIL and FLOOR.
    Decimal ceil() const;
    Decimal floor() const;
    Decimal abs() const;
    // The same value without trailing zeros after the point.
    Decimal normalized() const;

    // NVL(x, otherwise).
    Decimal valueOr(const Decimal& otherwise) const { return null_ ? otherwise : *this; }

    Decimal operator-() const {
        Decimal d = *this;
        d.coef_ = -d.coef_;
        return d;
    }
    friend Decimal operator+(const Decimal& a, const Decimal& b) {
        if (a.null_ || b.null_) return null();
        // Quick when the term with fewer decimals fits 64 bits and lies at most 18 decimals
        // behind: aligned it stays below 10^37, so neither the alignment nor the sum of two
        // coefficients below 10^38 overflows 128 bits.
        Int128 x = a.coef_;
        Int128 y = b.coef_;
        int scale = a.scale_;
        const int diff = a.scale_ - b.scale_;
        if (diff > 0) {
            if (diff > 18 || !fitsInt64(y)) return addSlow(a, b);
            y *= kPow10Small[diff];
        } else if (diff < 0) {
            if (diff < -18 || !fitsInt64(x)) return addSlow(a, b);
            x *= kPow10Small[-diff];
            scale = b.scale_;
        }
        const Int128 r = x + y;
        if (inRange(r)) return raw(r, scale);
        return addSlow(a, b);
    }
    friend Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }
    friend Decimal operator*(const Decimal& a, const Decimal& b) {
        if (a.null_ || b.null_) return null();
        const int scale = a.scale_ + b.scale_;
        if (fitsInt64(a.coef_) && fitsInt64(b.coef_) && scale <= kMaxScale)
            return raw(a.coef_ * b.coef_, scale);
        return multiplySlow(a, b);
    }
    // Throws std::domain_error when b is 0.
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
    Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
    Decimal& operator*=(const Decimal& b) { return *this = *this * b; }
    Decimal& operator/=(const Decimal& b) { return *this = *this / b; }

    // Comparisons as the database makes them: false whenever a side is NULL.
    friend bool operator==(const Decimal& a, const Decimal& b) {
        if (a.null_ || b.null_) return false;
        return compare(a, b) == 0;
    }
    friend bool operator!=(const Decimal& a, const Decimal& b) {
        if (a.null_ || b.null_) return false;
        return compare(a, b) != 0;
    }
    friend std::partial_ordering operator<=>(const Decimal& a, const Decimal& b) {
        if (a.null_ || b.null_) return std::partial_ordering::unordered;
        const int c = compare(a, b);
        return c < 0 ? std::partial_ordering::less
                     : (c > 0 ? std::partial_ordering::greater : std::partial_ordering::equivalent);
    }
    // Two values the database's GROUP BY and DISTINCT put together: equal, or both NULL.
    bool sameAs(const Decimal& other) const {
        if (null_ || other.null_) return null_ == other.null_;
        return compare(*this, other) == 0;
    }
    // A hash that agrees with sameAs().
    std::size_t hash() const;

private:
    static constexpr Decimal raw(Int128 coefficient, int scale) {
        Decimal d;
        d.coef_ = coefficient;
        d.scale_ = static_cast<std::int16_t>(scale);
        return d;
    }
    static constexpr bool fitsInt64(Int128 x) { return x == static_cast<std::int64_t>(x); }
    static constexpr Int128 kLimit = static_cast<Int128>(10000000000000000000ULL) * 10000000000000000000ULL;
    static constexpr bool inRange(Int128 x) { return x < kLimit && x > -kLimit; }
    static constexpr std::int64_t kPow10Small[19] = {1,
                                                     10,
                                                     100,
                                                     1000,
                                                     10000,
                                                     100000,
                                                     1000000,
                                                     10000000,
                                                     100000000,
                                                     1000000000,
                                                     10000000000,
                                                     100000000000,
                                                     1000000000000,
                                                     10000000000000,
                                                     100000000000000,
                                                     1000000000000000,
                                                     10000000000000000,
                                                     100000000000000000,
                                                     1000000000000000000};
    static Decimal addSlow(const Decimal& a, const Decimal& b);
    static Decimal multiplySlow(const Decimal& a, const Decimal& b);
    // -1, 0, 1; neither side NULL.
    static int compare(const Decimal& a, const Decimal& b);
    friend class DecimalWide;

    Int128 coef_ = 0;
    std::int16_t scale_ = 0;
    bool null_ = false;
};

// NVL(x, otherwise).
inline Decimal nvl(const Decimal& x, const Decimal& otherwise) {
    return x.valueOr(otherwise);
}
// GREATEST and LEAST of two values: NULL when either is NULL, as on the database.
inline Decimal greatest(const Decimal& a, const Decimal& b) {
    if (a.isNull() || b.isNull()) return Decimal::null();
    return a < b ? b : a;
}
inline Decimal least(const Decimal& a, const Decimal& b) {
    if (a.isNull() || b.isNull()) return Decimal::null();
    return b < a ? b : a;
}

// The database's SUM: NULL values are passed over; NULL when no value was added. As small as a
// Decimal (the total is NULL until a value comes).
class DecimalSum {
public:
    void add(const Decimal& x) {
        if (x.isNull()) return;
        total_ = total_.isNull() ? x : total_ + x;
    }
    // Adds a x b; nothing when either is NULL.
    void addProduct(const Decimal& a, const Decimal& b) {
        if (a.isNull() || b.isNull()) return;
        add(a * b);
    }
    bool empty() const { return total_.isNull(); }
    Decimal value() const { return total_; }
    // NVL(SUM(x), otherwise).
    Decimal valueOr(const Decimal& otherwise) const { return total_.valueOr(otherwise); }

private:
    Decimal total_ = Decimal::null();
};

// For test output and logs: the short text, or NULL.
std::ostream& operator<<(std::ostream& os, const Decimal& d);

// Equal values whatever their scale (100 and 100.00), NULL equal to NULL: the key equality of a
// hashed container of decimals, with std::hash<Decimal>.
struct SameDecimal {
    bool operator()(const Decimal& a, const Decimal& b) const { return a.sameAs(b); }
};

}  // namespace core

template <>
struct std::hash<core::Decimal> {
    std::size_t operator()(const core::Decimal& d) const { return d.hash(); }
};
