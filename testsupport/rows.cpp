/*
 * Turns the result of a select into lines of text that a test can compare with literals. rows()
 * runs the query with exact numbers and joins the cells of each row, while cellText() gives one
 * non-NULL cell its form by the type of the value or of its column. sortedRows() orders the
 * finished lines.
 */
#include "testsupport/rows.h"

#include <QSqlField>
#include <QSqlRecord>

#include "core/base/decimalvariant.h"
#include "core/db/query.h"

namespace testsupport {

namespace {

// A column that is not NULL. The column's declared type counts as well as the value's: exact
// numbers of PostgreSQL come back as their text.
QString cellText(const QVariant& value, QMetaType declared) {
    switch (value.typeId()) {
        case QMetaType::QDate:
            return value.toDate().toString(Qt::ISODate);
        case QMetaType::QDateTime:
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        default:
            break;
    }
    if (core::isNumberType(value.metaType()) || core::isNumberType(declared)) {
        const core::Decimal number = core::decimalOf(value);
        // A value that gives no decimal, though its type counts as a number, falls through to its
        // plain text.
        if (!number.isNull()) return core::decimalText(number);
    }
    return value.toString();
}

}  // namespace

QStringList rows(db::Database& db, const QString& select, const db::Binds& binds, Null null) {
    const QString nullText = null == Null::Dash ? QStringLiteral("-") : QString();
    db::Query q(db, select);
    q.exactNumbers().bind(binds).exec();
    const QSqlRecord record = q.record();
    QStringList result;
    while (q.next()) {
        QStringList cells;
        // NULL is tested first, so cellText() never sees it. A row of CL001, NULL and 1018.475
        // reads "CL001|-|1018.475" by default.
        for (int c = 0; c < record.count(); ++c)
            cells << (q.isNull(c) ? nullText : cellText(q.value(c), record.field(c).metaType()));
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

QStringList sortedRows(db::Database& db, const QString& select, const db::Binds& binds) {
    QStringList result = rows(db, select, binds);
    // Sorts as text, so "10" comes before "9"; an expected list must be in that order.
    result.sort();
    return result;
}

}  // namespace testsupport
