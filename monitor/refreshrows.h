#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // A number, NULL as NaN.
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

struct pg_conn;

// Streams the rows of a query on PostgreSQL through "COPY (query) TO STDOUT" on the QPSQL
// handle (the one the bulk inserter and RowReader use): the rows come as the server produces
// them, one at a time, instead of as one result held whole in memory, which for the day's
// million trade rows would be some hundreds of megabytes. COPY's text format: fields split by
// tabs, \N for NULL, backslash escapes undone here.
//
// COPY takes no bound values: the query is a text the program wrote whole; a run's values reach
// it through settings of the transaction (setTransactionSetting, read back in the query with
// current_setting). Runs inside the caller's transaction; while the rows stream, the connection
// takes no other statement (a reader left before its last row reads the rest when it ends).
class PostgresCopyReader {
public:
    PostgresCopyReader(db::Database& db, const QString& query);
    ~PostgresCopyReader();
    PostgresCopyReader(const PostgresCopyReader&) = delete;
    PostgresCopyReader& operator=(const PostgresCopyReader&) = delete;

    // The next row; false after the last. Throws db::DbError when the query fails on the way.
    bool next();
    bool isNull(int column) const;
    // The text of a column, or nothing for NULL; valid until next().
    std::optional<std::string_view> nullableText(int column) const;
    // A NUMERIC column exactly; NULL as NULL (a text that is no number too).
    Decimal decimal(int column) const;
    // A boolean column: true for 't', false for 'f' and NULL.
    bool boolean(int column) const;

private:
    void split(const char* row, std::size_t size);
    void drain();

    pg_conn* conn_ = nullptr;
    char* row_ = nullptr;   // libpq's buffer of the current row
    std::vector<std::optional<std::string_view>> fields_;
    std::deque<std::string> unescaped_;  // fields with escapes, undone (a deque: growing it moves none)
    QString query_;
    bool streaming_ = false;
};

// Sets a setting of the current transaction on PostgreSQL (set_config(name, value, true)), for a
// query that cannot take bound values (COPY): it reads it with current_setting(name). The name
// is the program's own ("brenit.business_date"); the value is bound, and not empty (an empty
// text is NULL, which set_config does not take).
void setTransactionSetting(db::Database& db, const QString& name, const QString& value);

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
    // A condition's value (a comparison in the select list): true for a whole number other than
    // 0; false for 0 and NULL.
    bool isTrue(int column) const;

private:
    [[noreturn]] void fail() const;

    sqlite3* handle_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QString statement_;
};
