#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "core/base/decimal.h"

// Figures as the database holds them, for arithmetic done outside the database that must give
// what the database's own statements give. Every amount is a Decimal: exact sums and products,
// the database's NULL, ROUND half away from zero (Decimal::round).
namespace span {

// A day (Julian day number); kNoDay is an empty date, which equals no day.
using Day = std::int32_t;
inline constexpr Day kNoDay = std::numeric_limits<Day>::min();

inline constexpr int kScenarios = 16;

// A risk array: the value of one unit in each of the sixteen risk scenarios (PARA01 to PARA16),
// each one a figure or NULL.
//
// The table's values are NUMBER(14,6): at one scale for the whole row every value is a whole
// coefficient of at most 15 digits. The array keeps them that way (8 bytes a value instead of a
// Decimal's 32; the table has some 76,000 rows), which also lets ScenarioSums add a row with
// integer arithmetic. A row whose values do not fit that form keeps its Decimals as they are.
class RiskArray {
public:
    // Sixteen NULLs.
    RiskArray() = default;
    explicit RiskArray(const std::array<core::Decimal, kScenarios>& values);
    static RiskArray filled(const core::Decimal& value);

    core::Decimal value(int scenario) const;
    bool isNull(int scenario) const { return (nulls_ >> scenario & 1U) != 0; }

    // The compact form: coefficient(i) x 10^-scale() for every value that is not NULL.
    bool compact() const { return wide_ == nullptr; }
    int scale() const { return scale_; }
    std::int64_t coefficient(int scenario) const { return coefficients_[static_cast<std::size_t>(scenario)]; }

private:
    std::array<std::int64_t, kScenarios> coefficients_{};
    std::uint16_t nulls_ = 0xFFFF;  // bit i: scenario i is NULL
    std::int8_t scale_ = 0;
    std::shared_ptr<const std::array<core::Decimal, kScenarios>> wide_;  // the values, when not compact
};

// The sixteen scenario sums of a portfolio and its scan risk: SUM(TRN_QTY x PARAi) per scenario,
// each a SUM as the database's (NULL products passed over; NULL when nothing was added).
//
// Rows of the compact form are added as 128-bit integers at one scale; the sums turn into
// Decimals only if a row or a total leaves that form (a wide row, a total beyond 38 digits), so
// the result is the exact decimal either way.
class ScenarioSums {
public:
    // Adds a position: its quantity times the risk array of one unit.
    void add(const core::Decimal& quantity, const RiskArray& array);
    // Adds a row with 0 in every scenario (an empty sum becomes 0).
    void addZeros();
    core::Decimal sum(int scenario) const;
    // The scan risk: the greatest of the sixteen sums (GREATEST), NULL when any sum is NULL.
    core::Decimal scanRisk() const;

private:
    bool addCompact(const core::Decimal& quantity, const RiskArray& array);
    void toDecimals();

    // Integer form: total i is totals_[i] x 10^-scale_; bit i of added_: something was added.
    std::array<core::Decimal::Int128, kScenarios> totals_{};
    int scale_ = 0;
    std::uint16_t added_ = 0;
    // Decimal form, once the integer form no longer holds.
    bool decimal_ = false;
    std::array<core::DecimalSum, kScenarios> sums_;
};

// Text as a column holds it: empty is NULL and equals nothing, not even another empty text.
inline bool textEquals(const std::string& a, const std::string& b) {
    return !a.empty() && a == b;
}
inline bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace span
