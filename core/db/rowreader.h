#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

namespace db {

// A number column's value as the database stores it, to tell whether a write would leave it as
// it is: the rows a job finds already holding what it would write need not be written again.
class HeldNumber {
public:
    // Whether writing `value` into the column, bound as BulkInserter and BulkUpdater bind a
    // decimal in a column without a scale, stores exactly what is held: on SQLite the same REAL
    // (the nearest double: 1000.00 and 1000 are one), on PostgreSQL the same digits and scale
    // (1.50 is not 1.5); NULL holds NULL. False also where that cannot be told from here (an
    // INTEGER or a text where a number column keeps a REAL, a NUMERIC of more than 18 digits):
    // the write then goes to the database, which decides.
    bool holds(const core::Decimal& value) const;

private:
    friend class RowReader;
    enum class Kind : std::uint8_t { Null, Real, Exact, Other };
    // Sixteen bytes, as a job keeps one or two of them for each of a day's rows: an exact value
    // whose coefficient does not fit 64 bits is Other, and its write left to the database.
    Kind kind_ = Kind::Other;
    std::int16_t scale_ = 0;  // Exact
    union {
        double real_ = 0;           // Real
        std::int64_t coefficient_;  // Exact (PostgreSQL's NUMERIC)
    };
};

// The class of a value as the database stores it (RowReader::storageClass): SQLite's own; on
// PostgreSQL, whose values all come as texts, Text or Null.
enum class StorageClass : std::uint8_t { Null, Integer, Real, Text, Blob };

// A number column's value as the database gave it (RowReader::numberAsRead), to be made the exact
// decimal later (RowReader::decimalOf): a read ahead takes it on its own thread and leaves the
// making to the caller. A text's bytes are the holder's to keep.
struct NumberAsRead {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    union {
        std::int64_t integer = 0;  // Integer
        double real;               // Real: SQLite's REAL as stored, made exact only by decimalOf()
    };
};

// The fields of one row of PostgreSQL's COPY text format: split at its tabs, "\\N" a NULL, each
// field's escapes undone. The fields stay valid until the next split and while the row's buffer
// lives.
class CopyFields {
public:
    // `row` with or without its closing newline.
    void split(const char* row, std::size_t size);
    void clear() { fields_.clear(); }

    std::size_t size() const { return fields_.size(); }
    // A NULL has no data (an empty text has).
    std::string_view operator[](std::size_t index) const { return fields_[index]; }

private:
    std::vector<std::string_view> fields_;
    std::deque<std::string> unescaped_;  // fields with escapes, undone (a deque: growing it moves none)
};

// A statement prepared on the SQLite connection's own handle (sqliteHandle), for the bulk reads
// and writes that go past QtSql: a QSqlQuery costs a QVariant per value, which is most of the
// time a read of many rows spends. Values are bound by position (1 on) or by their :name; a
// text is NULL when `null` is set. Failures throw DbError with the statement; the connection
// stays usable (the statement is finalized when the object goes).
class SqliteStatement {
public:
    SqliteStatement(Database& db, const QString& statement);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // A value as the program binds it (empty text and invalid dates are NULL, a date is its ISO
    // text, anything else its text). A name the statement does not hold is passed over.
    void bind(const QString& name, const QVariant& value);
    void bind(const Binds& binds);
    void bindText(int index, std::string_view text, bool null = false);
    void bindNumber(int index, double value);  // NaN: NULL
    void bindInteger(int index, qint64 value);
    void bindDecimal(int index, const core::Decimal& value);  // the nearest double; NULL: NULL
    // One step: true while it gives a row.
    bool step();
    void reset();

    bool isNull(int column) const;
    // The text of a column, empty for NULL; valid until the next step.
    std::string_view text(int column) const;
    // The text, or nothing for NULL (one call into SQLite instead of two).
    std::optional<std::string_view> nullableText(int column) const;
    // A number, NULL as NaN.
    double number(int column) const;
    // A whole number (a fraction cut towards zero); NULL as 0.
    qint64 integer(int column) const;
    // A REAL as the decimal it was written from, an INTEGER exactly, a text by its digits;
    // NULL (and a text of blanks) as NULL. A value that is no number the exact decimal holds
    // (a text that is no number, an infinite REAL) throws DbError naming the column.
    core::Decimal decimal(int column) const;
    // A date column (ISO text; a time after the day is ignored); invalid for NULL.
    QDate date(int column) const;
    // A condition's value (a comparison in the select list): true for a whole number other than
    // 0; false for 0 and NULL.
    bool boolean(int column) const;

private:
    friend class RowReader;  // reads the columns of its statement straight
    [[noreturn]] void fail() const;

    sqlite3* handle_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QString statement_;
};

// Reads the many rows of one query fast, on either backend, straight from the driver's own
// handle: a SqliteStatement on SQLite; on PostgreSQL "COPY (query) TO STDOUT" through libpq,
// the rows coming as the server produces them, one at a time, instead of as one result held
// whole in memory (for the day's million trade rows some hundreds of megabytes).
//
// One interface for both: a column's text (empty for NULL, or nothing for NULL), its number,
// whole number, exact decimal (NULL as NULL), date or condition. Texts come back as they were
// stored, whatever characters they hold (COPY's escapes are undone here).
//
// Values are bound on both backends: the query names them (:client, :day) and `binds` gives
// them, as Database::exec takes them (an empty text and an invalid date are NULL, a name the
// query does not hold is passed over). COPY takes no bound values, so on PostgreSQL each value
// becomes a setting of the caller's transaction ("brenit.rr_<name>", set_config with the value
// bound) that the query reads once, cast to the value's type (a date as DATE, a decimal or
// number as NUMERIC, a text as TEXT); a NULL value stands as the typed NULL. Either way a value
// never becomes SQL text. A reader given values on PostgreSQL must run inside a transaction
// (DbError otherwise: the settings would not outlive their own statement).
class RowReader {
public:
    // `binds`: the values of the query's :names (on SQLite a decimal as the nearest double).
    RowReader(Database& db, const QString& query, const Binds& binds = {});
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // The next row; false after the last (and on every call after that).
    bool next();

    bool isNull(int column) const;
    // The text of a column, empty for NULL; valid until next().
    std::string_view text(int column) const;
    // The text, or nothing for NULL; valid until next().
    std::optional<std::string_view> nullableText(int column) const;
    // A number, NULL (and on PostgreSQL a text that is no number) as NaN.
    double number(int column) const;
    // A whole number (a fraction cut towards zero); NULL as 0.
    qint64 integer(int column) const;
    // A number exactly: PostgreSQL's NUMERIC from its text, SQLite's REAL as the decimal it was
    // written from; NULL (and a text of blanks) as NULL. A value that is no number the exact
    // decimal holds (a NUMERIC past 38 digits or NaN, a text that is no number) throws DbError.
    core::Decimal decimal(int column) const;
    // A number column's value as it is stored (see HeldNumber).
    HeldNumber held(int column) const;
    // A number column's value as read, its text (valid until next()) into `text` when it is one;
    // decimalOf() makes of it, on any thread while the reader lives, exactly what decimal() makes
    // of the column, throwing where it throws.
    NumberAsRead numberAsRead(int column, std::string_view& text) const;
    core::Decimal decimalOf(const NumberAsRead& value, std::string_view text, int column) const;
    // The class of a column's value as stored (see StorageClass), asked before the value is read:
    // on SQLite, reading a number as a text makes it a text as well.
    StorageClass storageClass(int column) const;
    // A date column ("yyyy-mm-dd" on both backends; a time after the day is ignored); invalid
    // for NULL or a text that is no such day.
    QDate date(int column) const;
    // A condition's value (a comparison in the select list: 1 or 0 on SQLite, t or f on
    // PostgreSQL); false for NULL.
    bool boolean(int column) const;
    // nullableText() of a number column whose value mostly repeats from one row to the next (a
    // strike, a rate): a binary number the database holds (SQLite's REAL) is spelled once for a
    // run of rows of the same number, not for every row. Valid until next().
    std::optional<std::string_view> numberText(int column) const;

private:
    friend class PrefetchedRows;  // reads a SQLite statement's columns straight

    std::string_view field(int column) const;
    void drain();
    // PostgreSQL: the query with each bound :name read from a setting of the transaction.
    QString settingsQuery(Database& db, const QString& query, const Binds& binds);
    static QString settingValue(Database& db, QStringView name, const QVariant& value);

    // Every value of a read of many rows goes through one of the accessors: they read a plain
    // statement pointer or field, not through std::optional, which costs calls per value in an
    // unoptimised build.
    std::optional<SqliteStatement> sqlite_;  // SQLite
    sqlite3_stmt* stmt_ = nullptr;           // its statement
    bool open_ = false;                      // rows may follow

    // PostgreSQL's COPY.
    pg_conn* conn_ = nullptr;
    char* row_ = nullptr;  // libpq's buffer of the current row
    CopyFields fields_;    // the current row's
    QString copy_;         // the COPY statement, for errors

    // Per column read by numberText(): the last binary number spelled and its text.
    struct Spelled {
        bool held = false;
        std::uint64_t bits = 0;
        std::string text;
    };
    mutable std::vector<Spelled> spelled_;
};

// The conditions of a read and the values they compare with, bound: a RowReader (or
// Database::exec) takes `where` appended to its query and `binds`.
struct ReadFilter {
    QString where;  // " AND ..." conditions
    Binds binds;

    // " AND <column> = :<name>", `value` bound to it.
    ReadFilter& equal(QStringView column, QStringView name, const QVariant& value);
    // equal() for a value typed in a box: an empty text, an invalid date or a NULL narrows nothing.
    ReadFilter& equalIfGiven(QStringView column, QStringView name, const QVariant& value);
    // A value of the program's own conditions (`where`'s or the query's :name).
    ReadFilter& bind(QStringView name, const QVariant& value);
};

// Sets a setting of the current transaction on PostgreSQL (set_config(name, value, true)), for a
// query that cannot take bound values (COPY): it reads it with current_setting(name). The name
// is the program's own ("brenit.business_date"); the value is bound, and not empty (an empty
// text is NULL, which set_config does not take).
void setTransactionSetting(Database& db, const QString& name, const QString& value);

// A text column as read (NULL reads as empty text).
inline QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The day of "yyyy-mm-dd" (a time after it is ignored); invalid when the text is no such day.
QDate dateOfIsoText(std::string_view text);

}  // namespace db
