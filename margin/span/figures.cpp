/*
 * Holds rows of sixteen scenario values, and their sums weighted by quantity, as integers while
 * that is exact and as Decimals otherwise. A RiskArray settles its form in its constructor.
 * ScenarioSums starts with integers, and the first row that does not fit moves the totals so far
 * into DecimalSums; it never goes back, so that row and the later ones are added there. The sums
 * and the scan risk are read from whichever form is current.
 */
#include "margin/span/figures.h"

#include <algorithm>

using core::Decimal;

namespace span {

namespace {

using Int128 = Decimal::Int128;

constexpr std::array<Int128, Decimal::kMaxDigits + 1> makePowers() {
    std::array<Int128, Decimal::kMaxDigits + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}
constexpr std::array<Int128, Decimal::kMaxDigits + 1> kPowers = makePowers();

// 10^n for n = 0 to 38.
Int128 power10(int n) {
    return kPowers[static_cast<std::size_t>(n)];
}

// A total the integer form keeps: within the 38 digits a Decimal holds exactly.
bool withinDigits(Int128 x) {
    return x < kPowers.back() && x > -kPowers.back();
}

// The cast drops the high bits of a larger value, so the comparison then fails.
bool fitsInt64(Int128 x) {
    return x == static_cast<std::int64_t>(x);
}

}  // namespace

RiskArray::RiskArray(const std::array<Decimal, kScenarios>& values) {
    // The scale of the row: the most decimals any of its values has.
    int scale = 0;
    for (const Decimal& v : values)
        if (!v.isNull()) scale = std::max(scale, v.scale());
    // At scale 18 a value of 1 is 10^18, which 64 bits hold; at 19 it would not fit. With 1.5 and
    // 2.25 the scale is 2 and the coefficients are 150 and 225.
    bool fits = scale <= 18;
    std::array<std::int64_t, kScenarios> coefficients{};
    std::uint16_t nulls = 0;
    for (std::size_t i = 0; i < values.size() && fits; ++i) {
        const Decimal& v = values[i];
        if (v.isNull()) {
            nulls = static_cast<std::uint16_t>(nulls | (1U << i));
            continue;
        }
        Int128 c = 0;
        fits = !__builtin_mul_overflow(v.coefficient(), power10(scale - v.scale()), &c) && fitsInt64(c);
        coefficients[i] = static_cast<std::int64_t>(c);
    }
    if (fits) {
        coefficients_ = coefficients;
        nulls_ = nulls;
        scale_ = static_cast<std::int8_t>(scale);
    } else {
        // The loop above may have stopped early, so the NULL bits are built afresh from all
        // sixteen values; isNull thus works in both forms.
        wide_ = std::make_shared<const std::array<Decimal, kScenarios>>(values);
        nulls_ = 0;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i].isNull()) nulls_ = static_cast<std::uint16_t>(nulls_ | (1U << i));
    }
}

RiskArray RiskArray::filled(const Decimal& value) {
    std::array<Decimal, kScenarios> values;
    values.fill(value);
    return RiskArray(values);
}

Decimal RiskArray::value(int scenario) const {
    if (wide_) return (*wide_)[static_cast<std::size_t>(scenario)];
    // A NULL is stored with coefficient 0, so the bit has to be asked first or it would read as a
    // figure of 0.
    if (isNull(scenario)) return Decimal::null();
    return Decimal::fromParts(coefficient(scenario), scale_);
}

void ScenarioSums::add(const Decimal& quantity, const RiskArray& array) {
    // A refused row has left the totals untouched, so toDecimals carries over just the earlier
    // rows and this one is then added once.
    if (!decimal_ && array.compact() && addCompact(quantity, array)) return;
    toDecimals();
    for (int i = 0; i < kScenarios; ++i)
        sums_[static_cast<std::size_t>(i)].addProduct(quantity, array.value(i));
}

// The row added in the integer form; false, with nothing changed, where that form cannot hold
// the result exactly.
bool ScenarioSums::addCompact(const Decimal& quantity, const RiskArray& array) {
    if (quantity.isNull()) return true;  // every product is NULL: the sums pass over them
    if (!fitsInt64(quantity.coefficient())) return false;
    const Int128 q = quantity.coefficient();
    const int rowScale = quantity.scale() + array.scale();
    if (rowScale > Decimal::kMaxScale) return false;

    // Work on a copy: if a later scenario fails, the earlier ones must not keep this row, because
    // add puts the whole row in again as Decimals.
    std::array<Int128, kScenarios> totals = totals_;
    int scale = scale_;
    Int128 productFactor = 1;  // brings the row's products to the totals' scale
    if (added_ == 0) {
        scale = rowScale;
    } else if (rowScale > scale) {
        if (rowScale - scale > Decimal::kMaxDigits) return false;
        // The finer scale wins. Totals of 150 at scale 2 meeting a row of scale 4 become 15000,
        // still 1.50; in the opposite case the row's products are raised instead.
        const Int128 factor = power10(rowScale - scale);
        for (Int128& t : totals)
            if (__builtin_mul_overflow(t, factor, &t) || !withinDigits(t)) return false;
        scale = rowScale;
    } else if (rowScale < scale) {
        if (scale - rowScale > Decimal::kMaxDigits) return false;
        productFactor = power10(scale - rowScale);
    }
    std::uint16_t added = added_;
    for (int i = 0; i < kScenarios; ++i) {
        if (array.isNull(i)) continue;
        // |q|, |coefficient| < 2^63: the product fits in 127 bits.
        Int128 product = q * array.coefficient(i);
        if (productFactor != 1 && __builtin_mul_overflow(product, productFactor, &product)) return false;
        Int128& t = totals[static_cast<std::size_t>(i)];
        if (__builtin_add_overflow(t, product, &t) || !withinDigits(t)) return false;
        added = static_cast<std::uint16_t>(added | (1U << i));
    }
    totals_ = totals;
    scale_ = scale;
    added_ = added;
    return true;
}

void ScenarioSums::toDecimals() {
    // A second conversion would add the integer totals to the sums twice.
    if (decimal_) return;
    for (int i = 0; i < kScenarios; ++i)
        if ((added_ >> i & 1U) != 0)
            sums_[static_cast<std::size_t>(i)].add(
                Decimal::fromParts(totals_[static_cast<std::size_t>(i)], scale_));
    decimal_ = true;
}

void ScenarioSums::addZeros() {
    if (!decimal_) {
        // A total without its bit is still 0, so setting the bits is enough to turn NULL into 0,
        // and existing totals keep their value.
        added_ = 0xFFFF;
        return;
    }
    for (core::DecimalSum& s : sums_) s.add(Decimal(0));
}

Decimal ScenarioSums::sum(int scenario) const {
    if (decimal_) return sums_[static_cast<std::size_t>(scenario)].value();
    if ((added_ >> scenario & 1U) == 0) return Decimal::null();
    return Decimal::fromParts(totals_[static_cast<std::size_t>(scenario)], scale_);
}

Decimal ScenarioSums::scanRisk() const {
    if (!decimal_) {
        if (added_ != 0xFFFF) return Decimal::null();
        // All totals share one scale, so the greatest integer is the greatest sum: 120 and -350 at
        // scale 2 give 1.20.
        return Decimal::fromParts(*std::max_element(totals_.begin(), totals_.end()), scale_);
    }
    Decimal greatest = Decimal::null();
    for (const core::DecimalSum& s : sums_) {
        const Decimal v = s.value();
        if (v.isNull()) return Decimal::null();
        // There is no floor at 0: sums that are all negative give a negative scan risk, the one
        // nearest to 0.
        if (greatest.isNull() || v > greatest) greatest = v;
    }
    return greatest;
}

}  // namespace span
