#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string_view>

#include "core/db/database.h"
#include "core/decimal.h"
#include "margin/span/figures.h"

// Reads the many rows the refresh computes from (open positions, risk parameters) straight from
// the driver's own handle: a prepared sqlite3 statement on SQLite, one libpq result on
// PostgreSQL. Going through QSqlQuery costs a QVariant per value, which is most of the time the
// refresh spends reading (the bulk-insert helper does the same for writing).
//
// For statements the program writes whole, without values. Runs inside the caller's transaction
// on the same connection: no QSqlQuery of that connection may be in the middle of its rows.
class RowReader {
public:
    RowReader(db::Database& db, const QString& statement);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    bool next();
    bool isNull(int column) const;
    // The text of a column, empty for NULL; valid until next().
    std::string_view text(int column) const;
    // A number, NULL as span::kNull.
    double number(int column) const;
    // A number exactly: PostgreSQL's NUMERIC from its text, SQLite's REAL as the decimal it was
    // written from; NULL as NULL.
    Decimal decimal(int column) const;
    // A date column ("yyyy-mm-dd" on both backends), NULL as span::kNoDay.
    span::Day day(int column) const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The day of "yyyy-mm-dd" (a time after it is ignored); kNoDay when the text is no such day.
span::Day dayOfIsoText(std::string_view text);

struct sqlite3;
struct sqlite3_stmt;

// A statement prepared on the SQLite connection's own handle, for the refresh's bulk reads and
// writes on SQLite. Values are bound by position (1 on) or by their :name; a text is NULL when
// `null` is set. Failures throw db::DbError with the statement.
class SqliteStatement {
public:
    SqliteStatement(db::Database& db, const QString& statement);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // A value as the program binds it (core/db: empty text and invalid dates are NULL).
    void bind(const QString& name, const QVariant& value);
    void bindText(int index, std::string_view text, bool null = false);
    void bindNumber(int index, double value);  // NaN: NULL
    void bindDecimal(int index, const Decimal& value);  // the nearest double; NULL: NULL
    // One step: true while it gives a row.
    bool step();
    void reset();

    bool isNull(int column) const;
    std::string_view text(int column) const;  // valid until the next step; empty for NULL
    // The text, or nothing for NULL (one call into SQLite instead of two).
    std::optional<std::string_view> nullableText(int column) const;
    double number(int column) const;
    Decimal decimal(int column) const;

private:
    [[noreturn]] void fail() const;

    sqlite3* handle_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QString statement_;
};
