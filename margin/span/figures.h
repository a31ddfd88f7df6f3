#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

// Figures as the database holds them, for arithmetic done outside the database that must give
// what the database's own statements give.
namespace span {

// A figure that may be NULL. NULL is a quiet NaN, so the database's arithmetic comes with the
// type: a sum or product with NULL is NULL, and every comparison with NULL is false.
inline constexpr double kNull = std::numeric_limits<double>::quiet_NaN();
inline bool isNull(double x) {
    return std::isnan(x);
}
// NVL(x, otherwise).
inline double nvl(double x, double otherwise) {
    return isNull(x) ? otherwise : x;
}
// Two figures the database's GROUP BY puts in one group: equal, or both NULL.
inline bool sameGroup(double a, double b) {
    return a == b || (isNull(a) && isNull(b));
}

// A day (Julian day number); kNoDay is an empty date, which equals no day.
using Day = std::int32_t;
inline constexpr Day kNoDay = std::numeric_limits<Day>::min();

// The 15-significant-digit decimal of a computed figure: the value the database holds where it
// computes exactly in decimal and the program in binary (0.1 + 0.2 gives 0.3).
double settle(long double x);

// The database's SUM over figures: NULL values are passed over; NULL when no value was given.
// Accumulates in extended precision; value() is settled to its decimal.
class Sum {
public:
    void add(double x) {
        if (isNull(x)) return;
        total_ += x;
        any_ = true;
    }
    // Adds a × b (nothing when either is NULL), the product taken in extended precision.
    void addProduct(double a, double b) {
        if (isNull(a) || isNull(b)) return;
        total_ += static_cast<long double>(a) * b;
        any_ = true;
    }
    bool empty() const { return !any_; }
    double value() const { return any_ ? settle(total_) : kNull; }

private:
    long double total_ = 0;
    bool any_ = false;
};

inline constexpr int kScenarios = 16;
// A risk array: the value of one unit in each of the sixteen risk scenarios (PARA01 to PARA16).
using RiskArray = std::array<double, kScenarios>;

// The sixteen scenario sums of a portfolio and its scan risk.
class ScenarioSums {
public:
    // Adds a position: its quantity times the risk array of one unit.
    void add(double quantity, const RiskArray& array) {
        for (std::size_t i = 0; i < array.size(); ++i) sums_[i].addProduct(quantity, array[i]);
    }
    // Adds a row with 0 in every scenario (an empty sum becomes 0).
    void addZeros() {
        for (Sum& s : sums_) s.add(0.0);
    }
    double sum(int scenario) const { return sums_[static_cast<std::size_t>(scenario)].value(); }
    // The scan risk: the greatest of the sixteen sums (GREATEST), NULL when any sum is NULL.
    double scanRisk() const;

private:
    std::array<Sum, kScenarios> sums_;
};

// Text as a column holds it: empty is NULL and equals nothing, not even another empty text.
inline bool textEquals(const std::string& a, const std::string& b) {
    return !a.empty() && a == b;
}
inline bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace span
