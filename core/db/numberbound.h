#pragma once

#include <QString>

#include "core/base/decimal.h"
#include "core/db/tabledef.h"

namespace db {

// What a number column of a table definition can store. A NUMBER(p,s) column stores a value
// rounded to s decimals half away from zero, and only while that rounding has at most p - s
// digits before the point: PostgreSQL refuses anything larger ("numeric field overflow") and
// fails the whole statement, SQLite's REAL would store it as it comes. The program checks a
// figure with this bound before it writes it, so both backends keep the same rule and one
// figure never fails a statement that writes thousands of rows.
//
// The bound is derived from the definition (the same precision the dialect gives the column:
// NUMBER(p,s), a scale without precision being NUMBER(38,s)). A NUMBER without precision and
// scale holds every decimal, and so does a column of any other kind.
class NumberBound {
public:
    // Holds every decimal.
    NumberBound() = default;
    explicit NumberBound(const Column& column);

    // True when the column stores `value` (rounded to its scale); NULL always fits.
    bool holds(const core::Decimal& value) const {
        if (!bounded_ || value.isNull()) return true;
        return (value.scale() > scale_ ? value.round(scale_) : value).abs() < limit_;
    }
    // True when the column stores the product a x b; false too where the product goes beyond the
    // 38 digits of an exact decimal. NULL fits.
    bool holdsProduct(const core::Decimal& a, const core::Decimal& b) const;

    bool bounded() const { return bounded_; }
    // The column's type as the table definition gives it: "NUMBER(14,2)", "NUMBER".
    QString typeText() const;

private:
    bool bounded_ = false;
    int precision_ = 0;
    int scale_ = 0;
    core::Decimal limit_;  // 10^(p-s): a rounded value must stay below it
};

// True when column `column` of `table` stores `value`; an unknown column holds nothing.
bool holds(const TableDef& table, const QString& column, const core::Decimal& value);

}  // namespace db
