#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <string_view>

#include "core/base/decimal.h"
#include "core/db/database.h"

namespace db {

// Inserts many rows fast: a raw prepared sqlite3 statement on SQLite, COPY FROM STDIN on
// PostgreSQL. Runs inside the caller's transaction and is rolled back with it. Values follow
// the binding rules of Database::bindValue (empty text is NULL, dates ISO, figures cut to 15
// significant digits).
//
// A figure written into a NUMBER(p,s) column is stored rounded to s decimals half away from
// zero, as every other write stores it: PostgreSQL's NUMERIC rounds by itself; on SQLite the
// inserter rounds the values itself (the scales come from the catalogue) and, when the table's
// only triggers are its rounding triggers and every scaled column is written, loads without
// triggers, which is what makes a bulk load fast there. The triggers are back on for every
// other statement as soon as the load ends (finish(), or the inserter's end).
//
// While the load is open the connection takes no other statement (a PostgreSQL COPY blocks
// it; on SQLite triggers may be off): call finish() before running anything else on it.
class BulkInserter {
public:
    BulkInserter(Database& db, const QString& qualifiedTable, const QStringList& columns);
    ~BulkInserter();
    BulkInserter(const BulkInserter&) = delete;
    BulkInserter& operator=(const BulkInserter&) = delete;

    // One row, its values in the order of the columns. Throws DbError.
    void add(const QVariantList& row);

    // One row value by value, without QVariant: its values in the order of the columns, then
    // endRow(). Throws DbError (also endRow() when the row has too few values; that row is
    // dropped).
    BulkInserter& text(QStringView value);  // empty text is NULL
    // The same text given as its UTF-8 bytes (a caller that never holds it as a QString).
    BulkInserter& utf8(std::string_view value);
    BulkInserter& number(double value);
    BulkInserter& number(const std::optional<double>& value) { return value ? number(*value) : null(); }
    BulkInserter& integer(qint64 value);
    // Exactly: PostgreSQL gets its text; SQLite the nearest double, rounded first to the
    // column's scale half away from zero on the exact value. NULL is NULL.
    BulkInserter& decimal(const core::Decimal& value);
    BulkInserter& date(const QDate& value);  // an invalid date is NULL
    BulkInserter& dateTime(const QDateTime& value);
    BulkInserter& null();
    BulkInserter& value(const QVariant& value);  // by its type, as add() binds it
    void endRow();

    // Sends what is left and ends the load; returns the number of rows inserted. Throws DbError.
    qint64 finish();
    qint64 rows() const { return rows_; }

    class Impl;

private:
    template <class Bind>
    BulkInserter& put(Bind bind);
    void rowSize(qsizetype size) const;

    std::unique_ptr<Impl> impl_;
    qint64 rows_ = 0;
    int columnCount_ = 0;
    int column_ = 0;  // values given for the current row
    bool finished_ = false;
};

}  // namespace db
