#include "core/db/numberbound.h"

#include <stdexcept>

namespace db {

namespace {

// The precision a NUMBER with a scale and no precision gets (PostgreSQL's NUMERIC(38,s)).
constexpr int kDefaultPrecision = 38;

}  // namespace

NumberBound::NumberBound(const Column& column) {
    if (!column.isScaledNumber()) return;
    precision_ = column.precision > 0 ? column.precision : kDefaultPrecision;
    scale_ = column.scale;
    const int digits = precision_ - scale_;
    // An exact decimal never has 38 digits before the point: such a column holds every one.
    if (digits >= core::Decimal::kMaxDigits) return;
    bounded_ = true;
    core::Decimal::Int128 power = 1;
    for (int i = 0; i < digits; ++i) power *= 10;
    limit_ = core::Decimal::fromParts(power, 0);
}

bool NumberBound::holdsProduct(const core::Decimal& a, const core::Decimal& b) const {
    try {
        return holds(a * b);
    } catch (const std::overflow_error&) {
        return false;
    }
}

QString NumberBound::typeText() const {
    if (precision_ == 0) return QStringLiteral("NUMBER");
    return QStringLiteral("NUMBER(%1,%2)").arg(precision_).arg(scale_);
}

bool holds(const TableDef& table, const QString& column, const core::Decimal& value) {
    const Column* c = table.column(column);
    return c != nullptr && NumberBound(*c).holds(value);
}

}  // namespace db
