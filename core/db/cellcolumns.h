#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

#include "core/base/fieldreader.h"
#include "core/db/tabledef.h"

namespace db {

// A value typed for a column (a grid cell, an entry box) checked against the column's definition
// before a save writes it, as the file readers check a field: a text without control characters
// (a NUL among them) and no longer than its VARCHAR2 or CHAR column, counted in characters; a
// figure a plain decimal ("1e30", "NaN" and "12abc" are none) that the column stores, by the
// precision and scale of a NUMBER(p,s) column as NumberBound reads them (a NUMBER without them:
// 20 digits before the point and 18 after it at most); a decimal value the column holds. Empty
// text and NULL always fit; other kinds of column (dates, ROW_ID) are the window's to check.
// Nothing when the value fits. `field` names the value in the message.
std::optional<core::FieldError> checkValue(const Column& column, const QString& field, const QVariant& value);

// The values of a row that a save writes, each with the column it goes into: the one check
// every editor makes of a row, beside the window's own rules (a percentage up to 100, a date
// after another).
class CellColumns {
public:
    // One value of the row: its place among the row's values, what the user sees it as (a grid
    // column's caption, a box's label) and the column of the table it is written into.
    struct Cell {
        int cell = 0;
        QString caption;
        QString column;
    };
    struct Refusal {
        int cell = -1;  // the value refused
        core::FieldError error;
        // "Row 2: Option Type "ABCDEFGHI" is longer than 5 characters.", without "Row N: " for
        // the values of a form, which has no rows.
        QString message;
    };

    // Checks nothing.
    CellColumns() = default;
    // The cells and their columns of `table`. A column the definition lacks is a fault of the
    // program: std::logic_error.
    CellColumns(const TableDef& table, const QList<Cell>& cells);

    bool isEmpty() const { return cells_.isEmpty(); }

    // The first value of the row, in the order given, that its column does not take; `row` from 1,
    // 0 for a form's values. A value past the end of `values` is empty.
    std::optional<Refusal> check(const QVariantList& values, int row = 0) const;

private:
    struct Bound {
        int cell = 0;
        QString caption;
        Column column;
    };
    QList<Bound> cells_;
};

}  // namespace db
